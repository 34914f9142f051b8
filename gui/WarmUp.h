// SPDX-License-Identifier: Apache-2.0
// Start-up work that needs no window, done on other threads while the
// toolkit builds the main window.
#pragma once

#include <thread>

class WarmUp {
public:
    WarmUp() = default;
    // Joins whatever is still running.
    ~WarmUp();

    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

    // Starts the threads, once: one fetches the crypto library's algorithms, one
    // loads the font configuration.  Both read the environment, so they are
    // started once the toolkit has made its own changes to it (as it starts),
    // and whoever changes it later awaits them first (Await).
    void Start();

    // Waits until the crypto algorithms are fetched (the caller then
    // registers them, which finds them ready).
    void AwaitCrypto();
    // Waits for both threads.
    void Await();

private:
    std::thread crypto_;
    // The font configuration (every configuration file and font cache of the
    // system) is loaded once for the process, on first use: by the layout
    // library when the window first measures a text.  Loaded here while the
    // toolkit builds its first window, it is ready by then.
    std::thread fonts_;
};

// The window draws with the toolkit's two-dimensional drawing alone.  Left
// to itself, GTK sets up OpenGL as it connects to an X display (to pick the
// visuals GL drawing wants) unless an earlier program of the session left
// its choice on the display, which loads the system's GL driver: with a
// software renderer (a virtual display, a machine without a GPU driver)
// that is the LLVM compiler, some 45 MiB and 45 ms before the first window.
// From construction to Restore the toolkit is told to skip it
// (GDK_GL=disable), unless the environment already says how the toolkit is
// to use GL.  Restore, once the toolkit has started, empties the setting
// again (the toolkit reads an empty one as none), so that programs the
// window starts (a browser for the help pages) use GL as they would have.
// It empties rather than removes: the toolkit's own threads may be reading
// the environment, and an entry changed in place never moves the others.
class ToolkitWithoutGl {
public:
    ToolkitWithoutGl();
    ~ToolkitWithoutGl() { Restore(); }
    ToolkitWithoutGl(const ToolkitWithoutGl&) = delete;
    ToolkitWithoutGl& operator=(const ToolkitWithoutGl&) = delete;

    void Restore();

private:
    bool set_ = false;
};
