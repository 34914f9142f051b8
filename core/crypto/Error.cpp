// SPDX-License-Identifier: Apache-2.0
#include "core/crypto/Error.h"

#include <climits>

#include <openssl/err.h>
#include <wx/translation.h>

namespace fx {

void TakeLibraryError(CryptoError* error, const char* fallback)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!error)
        return;
    if (code == 0) {
        error->code = -1;
        // The program's own words, translated; the library's stay its own.
        error->text = wxGetTranslation(fallback).utf8_string();
        return;
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    error->code = static_cast<int>(code & INT_MAX);
    error->text = text;
}

} // namespace fx
