// SPDX-License-Identifier: Apache-2.0
// Verify and decrypt on any vault file: no crash, no read outside the
// input, and a failed decryption leaves nothing behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <wx/init.h>
#include <wx/log.h>

#include "core/crypto/Crypto.h"
#include "core/vault/VaultFile.h"

namespace {

std::string gDir;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    static wxLogNull quiet;
    fx::RegisterCrypto();
    char pattern[] = "/tmp/ferrox-fuzz-vault-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr, "a folder for the vault");
    gDir = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source = gDir + "/file.bin", target = gDir + "/plain.out";
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Check(fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size), "writing the input");
    ::close(fd);
    // Two keys: a password-based one and a generated one, both named as the
    // seeds' files name them.
    static const fx::KeyRecord password{"Work", fx::KeyPasswordBased, "correct horse"};
    static const fx::KeyRecord generated{"Gen", fx::KeyGenerated, "AF5Ce+gVj1EAtQl2YbSkj5hMWGyvPZKumcm7fsS3ddU="};
    const fx::KeyLookup lookup = [](const std::string& stored) {
        std::vector<const fx::KeyRecord*> keys;
        if (stored == "Work")
            keys.push_back(&password);
        if (stored == "Gen")
            keys.push_back(&generated);
        return keys;
    };
    const fx::VaultResult verified = fx::VerifyFile(wxString::FromUTF8(source.c_str()), lookup);
    ::unlink(target.c_str());
    const fx::VaultResult decrypted =
        fx::DecryptFile(wxString::FromUTF8(source.c_str()), wxString::FromUTF8(target.c_str()), lookup, nullptr);
    Check(verified.ok() == decrypted.ok(), "verify and decrypt agree");
    Check(decrypted.ok() == (::access(target.c_str(), F_OK) == 0), "only a decrypted file appears");
    return 0;
}
