// SPDX-License-Identifier: Apache-2.0
// Encrypts or decrypts one vault file with the program's own code, for the
// cross-check against an independent implementation:
//   vault_tool encrypt|decrypt SOURCE TARGET KEYNAME TYPE PASSWORD
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/init.h>

#include "core/vault/VaultFile.h"
#include "core/crypto/Crypto.h"

// Checks the arguments, starts the toolkit and registers the crypto, then builds one key from the
// command line and runs a single file operation with it. The exit status is 0 on success, 1 when
// the operation fails and 2 for wrong usage or a toolkit that does not start.
int main(int argc, char** argv)
{
    if (argc != 7 || (std::strcmp(argv[1], "encrypt") != 0 && std::strcmp(argv[1], "decrypt") != 0)) {
        std::fprintf(stderr, "usage: vault_tool encrypt|decrypt SOURCE TARGET KEYNAME TYPE PASSWORD\n");
        return 2;
    }
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    fx::RegisterCrypto();

    fx::KeyRecord key;
    key.name = wxString::FromUTF8(argv[4]);
    // Text that is not a number gives type 0.
    key.type = std::atoi(argv[5]);
    key.password = wxString::FromUTF8(argv[6]);
    const wxString source = wxString::FromUTF8(argv[2]);
    const wxString target = wxString::FromUTF8(argv[3]);

    fx::VaultResult r;
    if (std::strcmp(argv[1], "encrypt") == 0) {
        r = fx::EncryptFile(source, target, &key, nullptr);
    } else {
        const fx::KeyLookup lookup = [&key](const std::string& stored) {
            const wxScopedCharBuffer name = key.name.utf8_str();
            std::vector<const fx::KeyRecord*> found;
            // The stored name is compared with at most the first 16 bytes of the UTF-8 name, so
            // "project-archive-old" matches a stored "project-archive-". Comparing bytes also
            // works when the cut falls inside a character. Without a match the list stays empty.
            if (stored == std::string(name.data(), std::min<size_t>(name.length(), 16)))
                found.push_back(&key);
            return found;
        };
        r = fx::DecryptFile(source, target, lookup, nullptr);
    }
    if (!r.ok()) {
        std::fprintf(stderr, "vault_tool %s failed: status %d %s\n", argv[1],
                     static_cast<int>(r.status), static_cast<const char*>(r.detail.utf8_str()));
        return 1;
    }
    return 0;
}
