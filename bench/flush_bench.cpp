// SPDX-License-Identifier: Apache-2.0
// flush_bench [FILES] [BYTES]: adds FILES small files (default 500 of 1000
// bytes) to a vault in a temporary folder in three ways and prints the wall
// time of each: every file flushed by itself (fsync, as a single add), the
// whole batch flushed at once (one syncfs, as ferroxctl does for many files),
// and, for reference, written and renamed with no flush at all.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/init.h>

#include "core/crypto/Crypto.h"
#include "core/io/AtomicOutput.h"
#include "core/vault/Pipeline.h"
#include "core/vault/Vault.h"

namespace {

using Clock = std::chrono::steady_clock;

// Creates or truncates the file. Nothing is synced here, so the bytes may still be waiting in the
// page cache when this returns.
void Write(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    fx::RegisterCrypto();
    const int files = argc > 1 ? std::atoi(argv[1]) : 500;
    const size_t bytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000;

    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/var/tmp/ferrox-flush-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::string src = root + "/src";
    ::mkdir(src.c_str(), 0700);
    std::vector<wxString> sources;
    for (int i = 0; i < files; ++i) {
        const std::string path = src + "/f" + std::to_string(i) + ".txt";
        // The fill letter cycles through the alphabet: file 0 holds only 'a', file 25 'z', file 26
        // 'a' again.
        Write(path, std::string(bytes, 'a' + i % 26));
        sources.push_back(wxString::FromUTF8(path.c_str()));
    }
    const fx::KeyRecord key{"Bench", fx::KeyGenerated, "AF5Ce+gVj1EAtQl2YbSkj5hMWGyvPZKumcm7fsS3ddU="};

    for (const char* mode : {"fsync each", "one syncfs", "no flush"}) {
        // Each mode gets a fresh folder, its name made by replacing the first space: "fsync each"
        // becomes "fsync_each".
        const std::string dir = root + "/" + std::string(mode).replace(std::string(mode).find(' '), 1, "_");
        ::mkdir(dir.c_str(), 0700);
        ::sync();
        // The clock starts after the sync, so that writing back the sources or the previous mode's
        // output is not charged to this mode.
        const Clock::time_point start = Clock::now();
        if (std::string(mode) == "no flush") {
            // Declared outside the loop so that one pool serves the whole run; options keeps a
            // pointer to it.
            fx::BufferPool pool;
            fx::EngineOptions options;
            options.pool = &pool;
            for (const wxString& s : sources) {
                fx::PendingOutput pending;
                fx::EncryptRequest request {s, wxString::FromUTF8(dir.c_str()) + "/" + s.AfterLast('/'), &key};
                request.pending = &pending;
                int err = 0;
                // Place runs only if the encryption succeeded, so pending.output is not touched
                // after a failure.
                if (!fx::EncryptFile(request, options).ok() || !pending.output->Place(&err)) {
                    std::fprintf(stderr, "could not encrypt %s\n", static_cast<const char*>(s.utf8_str()));
                    std::exit(1);
                }
            }
        } else {
            fx::VaultIndex index(wxString::FromUTF8(dir.c_str()));
            fx::Vault vault(wxString::FromUTF8(dir.c_str()), &index);
            // This call is all that separates the two vault modes; the loop below is the same for
            // both.
            if (std::string(mode) == "one syncfs")
                vault.BeginBatch();
            for (const wxString& s : sources) {
                if (!vault.Add(s, &key, nullptr, false).ok()) {
                    std::fprintf(stderr, "could not encrypt %s\n", static_cast<const char*>(s.utf8_str()));
                    std::exit(1);
                }
                // An empty result from Commit counts as success. Commit is called here only when
                // CommitDue asks for it.
                if (vault.CommitDue() && !vault.Commit().empty()) {
                    std::fprintf(stderr, "a commit failed\n");
                    std::exit(1);
                }
            }
            // Commits what the loop left pending, then saves the index only if that succeeded.
            // Both fall within the measured time.
            if (!vault.Commit().empty() || !index.Save()) {
                std::fprintf(stderr, "the last commit failed\n");
                std::exit(1);
            }
        }
        // Read after the branch's scope has closed, so destroying the vault and index, or the
        // pool, is timed too.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // For example, 0.5 s for 500 files prints as 1.00 ms per file.
        std::printf("%-11s %5d files of %zu bytes: %7.3f s (%.2f ms per file)\n", mode, files, bytes, seconds,
                    seconds * 1000 / files);
    }
    const std::string rm = "rm -rf '" + root + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
