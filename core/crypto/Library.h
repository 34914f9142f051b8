// SPDX-License-Identifier: Apache-2.0
// The crypto library's algorithms, fetched once for the whole process.
// Internal to core/crypto.
#pragma once

#include <openssl/evp.h>

namespace fx {

struct LibraryAlgorithms {
    EVP_MD* sha256 = nullptr;
    EVP_CIPHER* aesCtr = nullptr;   // AES-256-CTR
    EVP_CIPHER* aesCbc = nullptr;   // AES-256-CBC
    bool random = false;            // the generator is seeded and works
};

// Fetched on the first call; a member is null (or `random` false) when the
// library could not provide it.
const LibraryAlgorithms& Algorithms();

} // namespace fx
