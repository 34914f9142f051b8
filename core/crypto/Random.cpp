// SPDX-License-Identifier: Apache-2.0
#include "core/crypto/Random.h"

#include <atomic>
#include <climits>

#include <openssl/rand.h>
#include <wx/translation.h>

#include "core/crypto/Error.h"
#include "core/crypto/Library.h"
#include "core/crypto/Secret.h"

namespace fx {

namespace {
// Fills buffers from the library's generator and, on failure, wipes the buffer and passes on the
// error text. An atomic flag shared by the whole process, read on each request, lets tests force
// that path.
std::atomic<bool> unavailableForTests {false};
} // namespace

bool RandomBytes(unsigned char* out, size_t n, wxString* error, bool* setupFailed)
{
    if (setupFailed)
        *setupFailed = false;
    // The library's generator, seeded from the system and reseeded by it.
    CryptoError failure;
    // RAND_bytes takes its length as an int, so a larger n is refused before the cast below could
    // change it.
    bool ok = !unavailableForTests && Algorithms().random && n <= INT_MAX;
    if (ok)
        ok = RAND_bytes(out, static_cast<int>(n)) == 1;
    if (!ok) {
        TakeLibraryError(&failure, wxTRANSLATE("the random generator is not available"));
        // A failed call leaves zeros, not partly filled bytes.
        Wipe(out, n);
        if (error)
            *error = wxString::FromUTF8(failure.text.c_str());
        if (setupFailed)
            *setupFailed = true;
        return false;
    }
    return true;
}

namespace detail {
void SetRandomUnavailableForTests(bool unavailable)
{
    unavailableForTests = unavailable;
}
} // namespace detail

} // namespace fx
