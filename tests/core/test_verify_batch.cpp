// SPDX-License-Identifier: Apache-2.0
// Checking many vault files at once, as ferroxctl verify and the window's
// Check Vault do: every verdict and result in the files' order on the
// caller's thread while big files are checked side by side on workers, the
// front end's steps and progress, a cancel between files or inside one, and
// the key lookup called from the workers one call at a time.  Real vault
// files; the keys are a const snapshot, looked up by name as the keychain
// does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>

#include "core/crypto/Crypto.h"
#include "core/io/File.h"
#include "core/io/TempFiles.h"
#include "core/vault/Batch.h"
#include "core/vault/Vault.h"
#include "support/Folder.h"
#include "support/TempDir.h"

namespace {

// A front end that records what a check shows and cancels where it is told.
class CheckFront : public fx::BatchFront {
public:
    size_t stopBeforeFile = 0;   // StartFile of this file (from 1) says cancel; 0: never
    size_t cutInFile = 0;        // the observer asks to cancel inside this file; 0: never
    bool cutOnceBegun = false;   // and only once the file's progress has begun
    wxString title;
    uint64_t range = 0;
    std::vector<std::string> lines;   // the step lines, in order
    std::vector<uint64_t> begun;      // the ranges the observer began with
    size_t finished = 0;
    bool ended = false;
    // Calls to the front end, or to its observer, from another thread than its own.
    std::atomic<int> offThread{0};

    void Begin(const wxString& t, uint64_t r) override
    {
        Here();
        title = t;
        range = r;
    }
    bool StartFile(const fx::BatchStep& step) override
    {
        Here();
        lines.push_back(step.line.utf8_string());
        return lines.size() != stopBeforeFile;
    }
    fx::ProgressObserver* Progress() override
    {
        Here();
        return &observer_;
    }
    void FinishFile() override
    {
        Here();
        ++finished;
    }
    void End() override
    {
        Here();
        ended = true;
    }
    fx::Reply Ask(const fx::Outcome& question, bool) override
    {
        ADD_FAILURE() << "a check asked " << question.sentence;
        return fx::Reply::Refused;
    }

private:
    class Observer : public fx::ProgressObserver {
    public:
        explicit Observer(CheckFront& front) : front_(front) {}
        void Begin(uint64_t range) override
        {
            front_.Here();
            front_.begun.push_back(range);
            front_.begunIn_ = front_.lines.size();
        }
        bool Update(uint64_t) override
        {
            front_.Here();
            return true;
        }
        void End() override { front_.Here(); }
        bool Cancelled() override
        {
            front_.Here();
            return front_.lines.size() == front_.cutInFile
                   && (!front_.cutOnceBegun || front_.begunIn_ == front_.cutInFile);
        }

    private:
        CheckFront& front_;
    };
    void Here()
    {
        if (std::this_thread::get_id() != owner_)
            ++offThread;
    }
    const std::thread::id owner_ = std::this_thread::get_id();
    size_t begunIn_ = 0;   // the file whose progress began last
    Observer observer_{*this};
};

// What `each` got of one file.
struct Reported {
    size_t index;
    std::string state;
    fx::VaultStatus status;
    bool why;   // a reason was given
};

class VerifyBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx::RegisterCrypto();
        vault = tmp / "V";
        plain = tmp / "P";
        ASSERT_TRUE(MakeDir(vault) && MakeDir(plain));
        keys.push_back({"Gen", fx::KeyGenerated, "MTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTI="});
    }

    // Encrypts `bytes` (or, with `sparse`, that many zero bytes) with `key`
    // into the vault as `name`; returns the vault file's path.
    wxString Encrypt(const std::string& name, const std::string& bytes, const fx::KeyRecord& key,
                     off_t sparse = 0)
    {
        const wxString source = plain + "/" + wxString::FromUTF8(name.c_str());
        WriteBytes(source, bytes);
        if (sparse > 0) {
            EXPECT_EQ(0, ::truncate(source.utf8_str(), sparse));
        }
        const wxString path = vault + "/" + wxString::FromUTF8(name.c_str());
        EXPECT_TRUE(fx::EncryptFile(source, path, &key, nullptr).ok()) << name;
        return path;
    }

    // The keys by their stored name, as the keychain looks them up; `seen`
    // (when given) is told of every call.
    fx::KeyLookup Lookup(const std::function<void(const std::string&)>& seen = nullptr) const
    {
        return [this, seen](const std::string& stored) {
            if (seen)
                seen(stored);
            std::vector<const fx::KeyRecord*> found;
            for (const fx::KeyRecord& key : keys)
                if (key.name.utf8_string() == stored)
                    found.push_back(&key);
            return found;
        };
    }

    static std::vector<Reported> Run(const std::vector<wxString>& sources, const fx::KeyLookup& lookup,
                                     fx::BatchFront* front, size_t* checked)
    {
        std::vector<Reported> got;
        *checked = fx::VerifyBatch(
            sources.empty() ? wxString() : sources.front().BeforeLast('/'), sources, lookup,
            [&](size_t i, const fx::Verdict& v) {
                got.push_back({i, v.state.utf8_string(), v.result.status, !v.why.ok()});
            },
            front);
        return got;
    }

    TempDir tmp;
    wxString vault, plain;
    std::vector<fx::KeyRecord> keys;   // the snapshot the lookup reads
};

} // namespace

// Every kind of file a vault may hold, big and small ones mixed so that some
// run on workers beside a big one and some in their turn: each verdict and
// the engine's result in the files' order, with and without a front end;
// the front end sees "Checking", one step per file plus every file's bytes,
// each file's step line, the big files' progress, and ends.  Nothing is
// written; a stale temporary is removed first.
TEST_F(VerifyBatchTest, VerdictsAndResultsComeInFileOrder)
{
    const fx::KeyRecord other{"Other", fx::KeyGenerated, "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY="};
    const auto flip = [](const wxString& path, off_t at) {
        std::string bytes = ReadBytes(path);
        bytes[static_cast<size_t>(at)] ^= 0x01;
        WriteBytes(path, bytes);
    };
    constexpr off_t kBig = 2 << 20;   // checked on a worker, with progress
    const char* const kNotGen = "does not open with your key named \"Gen\" (another key of that name?)";
    struct Case {
        const char* name;
        std::function<void(const char* name)> make;
        const char* state;
        fx::VaultStatus status;
        bool why;
    };
    const Case cases[] = {
        {"good", [&](const char* n) { Encrypt(n, "small", keys[0]); }, "ok", fx::VaultStatus::Ok, false},
        {"big", [&](const char* n) { Encrypt(n, "", keys[0], kBig); }, "ok", fx::VaultStatus::Ok, false},
        // A tag that does not match cannot tell an altered file from another
        // key of the name; a header altered where it is always zero can.
        {"tag", [&](const char* n) { flip(Encrypt(n, "small", keys[0]), 20); }, kNotGen,
         fx::VaultStatus::AuthFailed, false},
        {"header", [&](const char* n) { flip(Encrypt(n, "small", keys[0]), 10); }, "damaged",
         fx::VaultStatus::Damaged, false},
        {"short", [&](const char* n) { WriteBytes(vault + "/" + n, std::string(30, 'x')); }, "short",
         fx::VaultStatus::ShortHeader, false},
        {"big damaged", [&](const char* n) { flip(Encrypt(n, "", keys[0], kBig), kBig / 2); }, kNotGen,
         fx::VaultStatus::AuthFailed, false},
        {"nokey", [&](const char* n) { Encrypt(n, "small", other); }, "key missing (the file needs a key named \"Other\")",
         fx::VaultStatus::KeyMissing, false},
        {"gone", [](const char*) {}, "missing", fx::VaultStatus::OpenSource, false},
        {"folder", [&](const char* n) { MakeDir(vault + "/" + n); }, "error", fx::VaultStatus::NotRegular, true},
        {"vault.conf", [&](const char* n) { WriteBytes(vault + "/" + n, "[FileManager]\n"); }, "error",
         fx::VaultStatus::NotRegular, true},
        {"last", [&](const char* n) { Encrypt(n, "", keys[0], 300 << 10); }, "ok", fx::VaultStatus::Ok, false},
    };
    std::vector<wxString> sources;
    uint64_t bytes = 0;
    for (const Case& c : cases) {
        c.make(c.name);
        sources.push_back(vault + "/" + c.name);
        struct stat st;
        if (::stat(sources.back().utf8_str(), &st) == 0 && S_ISREG(st.st_mode))
            bytes += static_cast<uint64_t>(st.st_size);
    }
    const std::set<std::string> files = NamesIn(vault);
    const wxString stale = vault + "/.big.ferrox-" + wxString::FromUTF8(fx::TempHostTag().c_str()) + "-Ab12Cd";
    WriteBytes(stale, "left by a killed run");

    const size_t total = std::size(cases);
    for (const bool withFront : {false, true}) {
        SCOPED_TRACE(withFront ? "with a front end" : "without");
        CheckFront front;
        size_t checked = 0;
        const std::vector<Reported> got = Run(sources, Lookup(), withFront ? &front : nullptr, &checked);
        EXPECT_EQ(total, checked);
        ASSERT_EQ(total, got.size());
        for (size_t i = 0; i < total; ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(i, got[i].index);
            EXPECT_EQ(cases[i].state, got[i].state);
            EXPECT_EQ(static_cast<int>(cases[i].status), static_cast<int>(got[i].status));
            EXPECT_EQ(cases[i].why, got[i].why);
        }
        EXPECT_EQ(files, NamesIn(vault));
        if (!withFront)
            continue;
        EXPECT_EQ("Checking", front.title);
        EXPECT_EQ(total + bytes, front.range);
        ASSERT_EQ(total, front.lines.size());
        for (size_t i = 0; i < total; ++i)
            EXPECT_EQ(fx::CheckLine(i + 1, total, cases[i].name).utf8_string(), front.lines[i]);
        EXPECT_EQ(total, front.finished);
        EXPECT_TRUE(front.ended);
        // The big files' progress, each in its turn.
        const uint64_t big = static_cast<uint64_t>(kBig) + fx::kHeaderSize;
        EXPECT_EQ((std::vector<uint64_t>{big, big}), front.begun);
        EXPECT_EQ(0, front.offThread.load());
    }
}

// Many big files: the later ones are checked on workers while the first is
// still being reported, yet every verdict comes in order on the caller's
// thread.  The lookup is called on the workers, never twice at once (the
// snapshot's names are compared through conversions the toolkit's strings
// cache inside themselves), and once per file: no file is read twice.
TEST_F(VerifyBatchTest, BigFilesAreCheckedSideBySideAndReportedInOrder)
{
    constexpr size_t kFiles = 8;
    keys.clear();
    const char* const texts[kFiles] = {
        "MTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTI=", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=",
        "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=", "enl4d3Z1dHNycXBvbm1sa2ppaGdmZWRjYmEwMTIzNDU=",
        "lJ+qtcDL1uHs9wINGCMuOURPWmVwe4aRnKeyvcjT3uk=", "cXdlcnR5dWlvcGFzZGZnaGprbHp4Y3Zibm0xMjM0NTY=",
        "MDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDA=", "Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc=",
    };
    for (size_t k = 0; k < kFiles; ++k)
        keys.push_back({wxString::Format("K%zu", k), fx::KeyGenerated, texts[k]});
    std::vector<wxString> sources;
    for (size_t k = 0; k < kFiles; ++k)
        // The first runs long enough for the rest to be handed out beside it.
        sources.push_back(Encrypt("f" + std::to_string(k), "", keys[k], k == 0 ? 32 << 20 : 4 << 20));

    for (const bool withFront : {false, true}) {
        SCOPED_TRACE(withFront ? "with a front end" : "without");
        std::mutex mutex;
        std::condition_variable called;
        std::map<std::string, int> asked;      // by key name
        std::set<std::thread::id> threads;
        std::atomic<int> inside{0};
        int most = 0;   // the most calls at once
        const fx::KeyLookup lookup = Lookup([&](const std::string& stored) {
            const int now = ++inside;
            {
                std::lock_guard<std::mutex> lock(mutex);
                most = std::max(most, now);
                ++asked[stored];
                threads.insert(std::this_thread::get_id());
            }
            called.notify_all();
            // Long enough for a second call to overlap this one if it could.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --inside;
        });
        CheckFront front;
        std::vector<size_t> order;
        bool aheadWhileFirstReported = false;
        const size_t checked = fx::VerifyBatch(
            vault, sources, lookup,
            [&](size_t i, const fx::Verdict& v) {
                EXPECT_TRUE(v.ok()) << i << ": " << v.state;
                order.push_back(i);
                if (i != 0)
                    return;
                std::unique_lock<std::mutex> lock(mutex);
                aheadWhileFirstReported = called.wait_for(lock, std::chrono::seconds(30), [&] {
                    return asked.size() == kFiles;
                });
            },
            withFront ? &front : nullptr);
        EXPECT_EQ(kFiles, checked);
        EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}), order);
        EXPECT_TRUE(aheadWhileFirstReported) << "the later files waited for the first to be reported";
        EXPECT_EQ(1, most) << "the lookup was called on two threads at once";
        EXPECT_EQ(kFiles, asked.size());
        for (const auto& [name, times] : asked)
            EXPECT_EQ(1, times) << name;
        EXPECT_EQ(0u, threads.count(std::this_thread::get_id())) << "a big file was checked on the caller's thread";
        if (fx::Processors() >= 2) {
            EXPECT_GE(threads.size(), 2u);
        }
        EXPECT_EQ(0, front.offThread.load());
    }
}

// A cancel from the step before a file, or from the observer inside one (a
// big file cut in the middle of its check): the files before it are
// reported, none from it on, though later big ones ran ahead on workers.
TEST_F(VerifyBatchTest, CancelStopsWithTheFilesBeforeItReported)
{
    struct Case {
        const char* what;
        bool big;
        size_t stopBefore, cutIn;
    };
    const Case cases[] = {
        {"StartFile, big files", true, 3, 0},
        {"StartFile, small files", false, 3, 0},
        {"observer, inside a big file", true, 0, 3},
        {"observer, small files", false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<wxString> sources;
        for (int k = 0; k < 6; ++k)
            sources.push_back(c.big ? Encrypt("f" + std::to_string(k), "", keys[0], 2 << 20)
                                    : Encrypt("f" + std::to_string(k), "small", keys[0]));
        // The third file takes long to check: a gigabyte behind a real header.
        if (c.big) {
            ASSERT_EQ(0, ::truncate(sources[2].utf8_str(), 1LL << 30));
        }
        CheckFront front;
        front.stopBeforeFile = c.stopBefore;
        front.cutInFile = c.cutIn;
        front.cutOnceBegun = c.big;
        size_t checked = 0;
        const std::vector<Reported> got = Run(sources, Lookup(), &front, &checked);
        EXPECT_EQ(2u, checked);
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(0u, got[0].index);
        EXPECT_EQ(1u, got[1].index);
        EXPECT_EQ("ok", got[1].state);
        // The third file was started; a file cut inside was finished as a step.
        EXPECT_EQ(3u, front.lines.size());
        EXPECT_EQ(c.cutIn ? 3u : 2u, front.finished);
        EXPECT_TRUE(front.ended);
        if (c.big && c.cutIn) {
            ASSERT_FALSE(front.begun.empty());
            EXPECT_EQ(1LL << 30, static_cast<long long>(front.begun.back()));
        }
        EXPECT_EQ(0, front.offThread.load());
    }
}
