// SPDX-License-Identifier: Apache-2.0
// The crypto layer's failures: the library's error code and its text.
#pragma once

#include <string>

namespace fx {

// A failure of the library: its error code and its text.
struct CryptoError {
    int code = 0;
    std::string text;
};

// Fills `error` (when given) from the library's error queue of this thread,
// or with `fallback` and code -1 when the queue is empty; clears the queue.
void TakeLibraryError(CryptoError* error, const char* fallback);

} // namespace fx
