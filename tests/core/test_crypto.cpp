// SPDX-License-Identifier: Apache-2.0
// The algorithms on the crypto library: CMAC against the published AES-256
// examples, EAX (and the vault engine's pipeline of it) against an
// independent implementation (PyCryptodome, values below computed with it),
// and the generated-key text decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/crypto/Crypto.h"
#include "core/crypto/Eax.h"
#include "core/vault/Pipeline.h"
#include "support/Hex.h"

namespace {


// Makes test bytes that are the same on every run: 3, 10, 17 and so on. They repeat after 251
// bytes, which is no multiple of 16, so neighbouring cipher blocks differ and a swapped or
// repeated block changes the result.
std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 7 + 3) % 251);
    return v;
}

std::string Sha256Hex(const std::vector<unsigned char>& data)
{
    unsigned char digest[fx::kSha256Size];
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(fx::Sha256(data.data(), data.size(), digest, nullptr));
    return ToHex(digest, sizeof digest);
}

// Feeds `data` to `process` in pieces of the given sizes, cycling through them.
template <typename F>
void InPieces(const std::vector<unsigned char>& data, const std::vector<size_t>& sizes, F process)
{
    // Sizes must be above zero, or `off` would stand still and the loop would not end. With empty
    // data `process` is not called at all.
    size_t off = 0;
    for (size_t k = 0; off < data.size(); ++k) {
        // The last piece is cut to what is left: 40 bytes in sizes {15, 17} go as 15, 17 and 8.
        const size_t n = std::min(sizes[k % sizes.size()], data.size() - off);
        process(off, n);
        off += n;
    }
}

// Splits that put the held-back last block of CMAC at every kind of edge.
const std::vector<std::vector<size_t>> kSplits = {{1u << 30}, {1}, {16}, {15, 17}, {5, 16, 32, 3}, {100003}};

TEST(Cmac, Sp800_38bAes256Examples)
{
    const std::vector<unsigned char> key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    // 64 bytes in all; each example takes a prefix, so no length in the table may exceed 64.
    const std::vector<unsigned char> message = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    // CMAC treats a full last block and a padded one differently. Lengths 16 and 64 end on a full
    // block, while 0 and 40 need padding.
    const struct {
        size_t length;
        const char* mac;
    } examples[] = {
        {0, "028962f61b7bf89efc6b551f4667d983"},
        {16, "28a7023f452e8f82bd4bf28d8c37c35c"},
        {40, "aaf3d8f1de5640c232f5b169b9c911e6"},
        {64, "e1992190549f6ed5696a2c056c315410"},
    };
    for (const auto& e : examples) {
        const std::vector<unsigned char> m(message.begin(), message.begin() + e.length);
        for (const std::vector<size_t>& split : kSplits) {
            SCOPED_TRACE(testing::Message() << e.length << " bytes in pieces of " << split[0]);
            // A fresh object for each split, so no state of one run reaches the next.
            fx::Cmac cmac;
            fx::CryptoError error;
            ASSERT_TRUE(cmac.Init(key.data(), &error)) << error.text;
            // For the empty message Update is never called, and Final alone must give the right
            // MAC. The lambda has to return void for ASSERT_TRUE to be usable in it.
            InPieces(m, split, [&](size_t off, size_t n) { ASSERT_TRUE(cmac.Update(m.data() + off, n, &error)); });
            unsigned char mac[16];
            ASSERT_TRUE(cmac.Final(mac, &error));
            EXPECT_EQ(e.mac, ToHex(mac, sizeof mac));
        }
    }
}

// One known answer. The nonce and the tag are 16 bytes in hex; the ciphertext is held as its
// SHA-256, since it can be as long as 1 MiB.
struct EaxCase {
    const char* name;
    size_t length;
    const char* nonce;
    const char* tag;
    const char* cipherSha256;
};

// Key 00 01 .. 1f, associated data Pattern(49), plaintext Pattern(length).
const EaxCase kEaxCases[] = {
    {"empty", 0, "00000000000000000000000000000000", "1ecf3516deebdbd4ee6a29bfa2e2e07d",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"1 byte", 1, "00000000000000000000000000000001", "a353a6fa757cd5f11eb149b4a80ee2d8",
     "45f83d17e10b34fca01eb8f4454dac34a777d9404a464e732cf4abf2c0da94c4"},
    {"15 bytes", 15, "0000000000000000000000000000000f", "142e96b654fc5ea28c1cf347845b5073",
     "2742d39b88c035bb193c623ee46e21fce7557af0de2339e622fb86885a3259bf"},
    {"16 bytes", 16, "00000000000000000000000000000010", "3f0bd2634c1fce088077a32f0921f282",
     "c7cc00a729a76341d04e19fd74b98b861b9e2630a5383250a854e33d5b2f5a35"},
    {"17 bytes", 17, "00000000000000000000000000000011", "4f0ae148444bb5bc61ae116c1f8fc490",
     "069a6156d779992573d7cc116c8317a03101bf54f0a00562f2b1b75c8a6a9534"},
    {"1000 bytes", 1000, "000000000000000000000000000000e8", "4f8e78fd3f42f74166fd0505478ef087",
     "e10cf85471ef2d2823ecb65c4133d0b8fe150af9d2a51b9a1708a235cd25a785"},
    {"65537 bytes", 65537, "00000000000000000000000000000001", "f949058c2a0162895275f80389d1c327",
     "a3d6a5556b525b975cdeabfcd1cfb18c38fa29b4ea9f3a0343a95010f7859c1c"},
    {"nonce with low 64 bits all ones", 100000, "0123456789abcdefffffffffffffffff",
     "9a5afe06d2e093292ced1347cd0bb6c4", "a9b73e25454cc893351b507158ddabdc590b39f04f427998cddcd37248af1284"},
    // OMAC0 of this nonce, the counter's start, is ...ffff7eef: the counter
    // carries out of its low 32 bits at block 0x8111 of the 65536.
    {"counter carries out of 32 bits", 1 << 20, "00000000000000000000000000036673",
     "7f2c33e768910f6bb15a1fd034385766", "dbd066843e5c60f9e75be5146c42486a66eb38f815069c659f38395f60978cb3"},
};

const std::vector<unsigned char>& EaxKey()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::vector<unsigned char> key = [] {
        std::vector<unsigned char> k(32);
        for (size_t i = 0; i < k.size(); ++i)
            k[i] = static_cast<unsigned char>(i);
        return k;
    }();
    return key;
}

// Tiny pieces of the long inputs add nothing but time.
bool WorthRunning(const EaxCase& c, const std::vector<size_t>& split)
{
    // Estimates the number of pieces from the first size alone. 100000 bytes in pieces from 5 up
    // give 20000 and still run; 65537 single bytes do not. The 1 MiB case runs with the two
    // largest splits only, as 16-byte pieces would already make 65536.
    return c.length / split[0] <= 20000;
}

TEST(Eax, MatchesIndependentImplementationInEveryModeAndSplit)
{
    const std::vector<unsigned char>& key = EaxKey();
    // 49 bytes are three blocks and one byte, so the associated data ends in a partial block.
    const std::vector<unsigned char> ad = Pattern(49);
    for (const EaxCase& c : kEaxCases) {
        const std::vector<unsigned char> plain = Pattern(c.length);
        const std::vector<unsigned char> nonce = FromHex(c.nonce);
        for (const std::vector<size_t>& split : kSplits) {
            if (!WorthRunning(c, split))
                continue;
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << split[0]);
            fx::CryptoError error;
            unsigned char tag[16];

            // Encrypt in place, as the engine does.
            std::vector<unsigned char> data = plain;
            // Each mode gets an object of its own, taken through Init, then Process for each
            // piece, then Finish. The empty case goes from Init straight to Finish.
            fx::Eax enc;
            ASSERT_TRUE(enc.Init(fx::Eax::Mode::Encrypt, key.data(), nonce.data(), nonce.size(), ad.data(),
                                 ad.size(), &error));
            InPieces(data, split, [&](size_t off, size_t n) {
                ASSERT_TRUE(enc.Process(data.data() + off, data.data() + off, n, &error));
            });
            ASSERT_TRUE(enc.Finish(tag, &error));
            EXPECT_EQ(c.tag, ToHex(tag, 16));
            // The hash covers the joined output of all pieces, so it must be the same however the
            // input was split.
            EXPECT_EQ(c.cipherSha256, Sha256Hex(data));
            // Kept apart because the next step overwrites its own buffer, and the
            // authenticate-only pass needs the ciphertext again.
            const std::vector<unsigned char> cipher = data;

            // Decrypt in place too: the MAC must see each piece before the
            // counter mode overwrites it.
            std::vector<unsigned char> back = cipher;
            fx::Eax dec;
            ASSERT_TRUE(dec.Init(fx::Eax::Mode::Decrypt, key.data(), nonce.data(), nonce.size(), ad.data(),
                                 ad.size(), &error));
            InPieces(back, split, [&](size_t off, size_t n) {
                ASSERT_TRUE(dec.Process(back.data() + off, back.data() + off, n, &error));
            });
            ASSERT_TRUE(dec.Finish(tag, &error));
            // EAX takes its MAC over the ciphertext, so decrypting must arrive at the same tag as
            // encrypting did.
            EXPECT_EQ(c.tag, ToHex(tag, 16));
            EXPECT_TRUE(back == plain);

            // Checks the tag without producing plaintext: the output pointer is null, and the
            // input is the ciphertext, not the plaintext.
            fx::Eax auth;
            ASSERT_TRUE(auth.Init(fx::Eax::Mode::Authenticate, key.data(), nonce.data(), nonce.size(), ad.data(),
                                  ad.size(), &error));
            InPieces(cipher, split, [&](size_t off, size_t n) {
                ASSERT_TRUE(auth.Process(cipher.data() + off, nullptr, n, &error));
            });
            ASSERT_TRUE(auth.Finish(tag, &error));
            EXPECT_EQ(c.tag, ToHex(tag, 16));
        }
    }
}

// The vault engine's pipeline gives the same bytes and tags with the MAC on
// a thread of its own as on the caller's: inputs of more pieces than its
// ring holds, so that buffers come back from the chain and are refilled.
TEST(Pipeline, MatchesIndependentImplementationWithAndWithoutTheChainThread)
{
    const std::vector<unsigned char>& key = EaxKey();
    const std::vector<unsigned char> ad = Pattern(49);
    // Declared outside the loops so that it outlives each pipeline that holds a pointer to it, and
    // so that pipelines of different piece sizes share it.
    fx::BufferPool pool;
    for (const EaxCase& c : kEaxCases) {
        const std::vector<unsigned char> plain = Pattern(c.length);
        const std::vector<unsigned char> nonce = FromHex(c.nonce);
        for (bool thread : {false, true})
            for (const std::vector<size_t>& split : kSplits) {
                if (!WorthRunning(c, split))
                    continue;
                SCOPED_TRACE(testing::Message() << c.name << (thread ? ", chain thread" : ", one thread")
                                                << ", pieces of " << split[0]);
                // Every piece has to fit, so the largest size of the split counts, not the first:
                // {5, 16, 32, 3} needs 32. The input's length caps it, or the 1 << 30 split would
                // ask for 1 GiB buffers; 1000 bytes get 1000. The lower bound of 1 covers the
                // empty input.
                const size_t pieceSize =
                    std::max<size_t>(1, std::min(c.length, *std::max_element(split.begin(), split.end())));
                fx::CryptoError error;
                unsigned char tag[16];
                // Runs `data` through a pipeline in `mode`; the pieces' results
                // (ciphertext or plaintext) go to `result`.
                const auto run = [&](fx::Eax::Mode mode, const std::vector<unsigned char>& data,
                                     std::vector<unsigned char>* result) {
                    // A new pipeline for each run, since mode, key and nonce are set once by Init.
                    fx::Pipeline pipeline(pieceSize, thread, &pool);
                    ASSERT_TRUE(pipeline.Init(mode, key.data(), nonce.data(), nonce.size(), ad.data(), ad.size(),
                                              &error));
                    InPieces(data, split, [&](size_t off, size_t n) {
                        // The order for a piece is Take, fill, Ctr, Chain. Take may have to hand
                        // out a buffer that was used before, so the piece is filled anew each
                        // time.
                        fx::Piece piece = pipeline.Take();
                        ASSERT_TRUE(piece);
                        std::copy(data.begin() + off, data.begin() + off + n, piece.data());
                        // Authenticating needs no counter mode, and `result` is null in that mode,
                        // so it must not be touched.
                        if (mode != fx::Eax::Mode::Authenticate) {
                            ASSERT_TRUE(pipeline.Ctr(piece, n, &error));
                            // The chain needs ciphertext in the piece in both directions.
                            // Encrypting therefore leaves its result in the piece, while
                            // decrypting keeps the piece as it is and puts the plaintext in a
                            // buffer of the pipeline.
                            const unsigned char* out =
                                mode == fx::Eax::Mode::Encrypt ? piece.data() : pipeline.Plaintext();
                            // Copied out before Chain, because the piece is given away there.
                            result->insert(result->end(), out, out + n);
                        }
                        // Ownership moves to the chain, which may still be reading the piece on
                        // its thread; the caller must not use it afterwards.
                        ASSERT_TRUE(pipeline.Chain(std::move(piece), n, &error));
                    });
                    // The tag covers every piece handed to Chain, so this comes after the last
                    // one.
                    ASSERT_TRUE(pipeline.Finish(tag, &error));
                    EXPECT_EQ(c.tag, ToHex(tag, 16));
                };
                std::vector<unsigned char> cipher, back;
                run(fx::Eax::Mode::Encrypt, plain, &cipher);
                EXPECT_EQ(c.cipherSha256, Sha256Hex(cipher));
                run(fx::Eax::Mode::Decrypt, cipher, &back);
                EXPECT_TRUE(back == plain);
                // No result is wanted, only the tag check inside `run`.
                run(fx::Eax::Mode::Authenticate, cipher, nullptr);
            }
    }
}

// Generated key texts are read as they always were: every byte outside the
// 64 Base64 characters is skipped, and exactly 43 characters make a key.
TEST(KeyText, AcceptsExactlyWhatOpenedFilesBefore)
{
    // Ten groups of "++//", each the bytes fb ef ff, then "Pj8=" for 3e 3f: 43 Base64 characters
    // and one "=". This uses both characters that differ in the URL-safe alphabet.
    const std::string k = "++//++//++//++//++//++//++//++//++//++//Pj8=";
    const std::string key = "fbeffffbeffffbeffffbeffffbeffffbeffffbeffffbeffffbeffffbefff3e3f";
    // 43 characters carry 258 bits, two more than 32 bytes need, and those two are dropped. That
    // is why the last characters "A" (000000) and "B" (000001) both end the key in 30. Refusals
    // depend on the count after skipping: 42 or 44 characters are no key, wherever the stray bytes
    // stood.
    const struct {
        std::string text;
        const char* bytes;  // null: refused
    } cases[] = {
        {k, key.c_str()},
        {k.substr(0, 43), key.c_str()},                      // no "="
        {k + "=", key.c_str()},                              // extra "="
        {k.substr(0, 43) + "==", key.c_str()},
        {k + "\n", key.c_str()},                             // line ends, blanks
        {k + "\r\n", key.c_str()},
        {" \t" + k + "  ", key.c_str()},
        {k.substr(0, 20) + "\n" + k.substr(20), key.c_str()},
        {k.substr(0, 5) + "*" + k.substr(5), key.c_str()},  // stray characters
        {k.substr(0, 5) + "=" + k.substr(5), key.c_str()},
        {k.substr(0, 10) + "." + k.substr(10) + "\xc3\xa9", key.c_str()},
        {k.substr(0, 42) + "A=", "fbeffffbeffffbeffffbeffffbeffffbeffffbeffffbeffffbeffffbefff3e30"},
        {k.substr(0, 42) + "B", "fbeffffbeffffbeffffbeffffbeffffbeffffbeffffbeffffbeffffbefff3e30"},
        {"-_" + k.substr(2), nullptr},                       // URL-safe characters are skipped: 41 left
        {k.substr(0, 42), nullptr},                          // 31 bytes
        {k + "A", nullptr},                                  // 33 bytes
        {k.substr(0, 43) + "AAAA", nullptr},
        {"", nullptr},
        {"c2hvcnQ=", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[32] = {};
        // The result must be false exactly for the rows without bytes; for those the contents of
        // `out` are left unchecked.
        EXPECT_EQ(c.bytes != nullptr, fx::DecodeKeyText(c.text, out));
        if (c.bytes) {
            EXPECT_EQ(c.bytes, ToHex(out, sizeof out));
        }
    }
}

// 32 bytes are ten groups of three and two bytes over, so the text has eleven groups of four, the
// last one padded with "=". The decoder skips that sign, so the text reads back as the same key.
TEST(KeyText, EncodesThirtyTwoBytesAsFortyFourCharacters)
{
    const std::vector<unsigned char> raw = FromHex("fbeffffbeffffbeffffbeffffbeffffbeffffbeffffbeffffbeffffbefff3e3f");
    EXPECT_EQ("++//++//++//++//++//++//++//++//++//++//Pj8=", fx::EncodeBase64(raw.data(), raw.size()));
}

} // namespace
