// SPDX-License-Identifier: Apache-2.0
// The one source of random bytes: nonces and generated keys.
#pragma once

#include <cstddef>

#include <wx/string.h>

namespace fx {

// Fills `out` with `n` random bytes.  On failure returns false and sets
// `error` (when given) to the library's text; `setupFailed` tells whether the
// generator could not be set up at all (as opposed to delivering too few bytes).
[[nodiscard]] bool RandomBytes(unsigned char* out, size_t n, wxString* error = nullptr, bool* setupFailed = nullptr);

namespace detail {
// Makes RandomBytes fail as if the generator could not be set up; for tests only.
void SetRandomUnavailableForTests(bool unavailable);
} // namespace detail

} // namespace fx
