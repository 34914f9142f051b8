// SPDX-License-Identifier: Apache-2.0
// Start-up work that needs no window, done on other threads while the
// toolkit connects to the display and the main window is built.
#pragma once

#include <thread>

class WarmUp {
public:
    // Starts the threads: one fetches the crypto library's algorithms, one
    // loads the font configuration that the first text measured waits for.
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
    std::thread fonts_;
};
