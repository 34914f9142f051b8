#include "core/crypto/Random.h"

#include <tomcrypt.h>

#include "core/crypto/Secret.h"

namespace fx {

bool RandomBytes(unsigned char* out, size_t n, wxString* error, bool* setupFailed)
{
    if (setupFailed)
        *setupFailed = false;
    prng_state prng;
    WipeOnExit<prng_state> wipe(prng);
    const int err = rng_make_prng(256, find_prng("yarrow"), &prng, nullptr);
    if (err != CRYPT_OK) {
        if (error)
            *error = wxString::FromUTF8(error_to_string(err));
        if (setupFailed)
            *setupFailed = true;
        return false;
    }
    const unsigned long got = yarrow_read(out, static_cast<unsigned long>(n), &prng);
    yarrow_done(&prng);
    if (got != n) {
        Wipe(out, n);
        return false;
    }
    return true;
}

} // namespace fx
