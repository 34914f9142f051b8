// SPDX-License-Identifier: Apache-2.0
// Start-up work that needs no window, done on other threads while the
// toolkit connects to the display and the main window is built.
#pragma once

#include <thread>

class WarmUp {
public:
    // Starts the thread that fetches the crypto library's algorithms, and
    // has the text layout library start loading the font configuration on
    // its own thread.  Made on the thread that runs the toolkit.
    WarmUp();
    // Joins whatever is still running.
    ~WarmUp();

    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

    // Waits until the crypto algorithms are fetched (the caller then
    // registers them, which finds them ready).
    void AwaitCrypto();

private:
    std::thread crypto_;
};
