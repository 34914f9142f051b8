// SPDX-License-Identifier: Apache-2.0
// Where plaintext may go, and the batch runner both front ends share: the
// replace question and its answers for the rest of a batch, failures
// collected, commits as they fall due, and a cancel that keeps what was
// committed.  Real vaults and files; the front end is a script of answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>

#include "core/crypto/Crypto.h"
#include "core/vault/Batch.h"
#include "core/vault/OutputLimits.h"
#include "core/vault/Vault.h"
#include "support/KeychainText.h"
#include "support/Folder.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"

namespace {

// The files of a vault folder, without its index.
std::set<std::string> VaultFiles(const wxString& dir)
{
    std::set<std::string> names = NamesIn(dir);
    names.erase("vault.conf");
    return names;
}

// A front end that answers from a script and records what it was asked.
class ScriptedFront : public fx::BatchFront {
public:
    std::map<std::string, fx::Reply> answers;  // by the subject of the question; Refused when absent
    std::vector<std::string> asked;            // subjects, in order
    std::vector<std::string> done;
    std::vector<std::string> failed;
    size_t stopBeforeFile = 0;   // StartFile of this file (from 1) says cancel; 0: never
    size_t cutInFile = 0;        // the engine is told to cancel inside this file; 0: never
    std::function<bool()> cutWhen;   // and only once this holds, when given
    // Calls to the front end, or to its observer, from another thread than its own.
    mutable std::atomic<int> offThread{0};
    // Called before each file: what the front end may see of the batch so far.
    std::function<void(size_t number)> beforeFile;
    bool begun = false, ended = false;

    void Begin(const wxString&, uint64_t) override { begun = true; }
    bool StartFile(const fx::BatchStep&) override
    {
        Here();
        ++number_;
        if (beforeFile)
            beforeFile(number_);
        return number_ != stopBeforeFile;
    }
    fx::ProgressObserver* Progress() override
    {
        Here();
        return &observer_;
    }
    void FinishFile() override { Here(); }
    void End() override { ended = true; }
    fx::Reply Ask(const fx::Outcome& question, bool) override
    {
        Here();
        const std::string subject = question.subject.AfterLast('/').utf8_string();
        asked.push_back(subject);
        const auto it = answers.find(subject);
        return it == answers.end() ? fx::Reply::Refused : it->second;
    }
    void Done(const wxString& name) override
    {
        Here();
        done.push_back(name.utf8_string());
    }
    void Failed(const fx::BatchFailure& f) override
    {
        Here();
        failed.push_back(f.name.utf8_string());
    }

private:
    class Observer : public fx::ProgressObserver {
    public:
        explicit Observer(const ScriptedFront& front) : front_(front) {}
        void Begin(uint64_t) override { front_.Here(); }
        bool Update(uint64_t) override
        {
            front_.Here();
            return true;
        }
        void End() override { front_.Here(); }
        bool Cancelled() override
        {
            front_.Here();
            return front_.number_ == front_.cutInFile && (!front_.cutWhen || front_.cutWhen());
        }

    private:
        const ScriptedFront& front_;
    };
    void Here() const
    {
        if (std::this_thread::get_id() != owner_)
            ++offThread;
    }
    const std::thread::id owner_ = std::this_thread::get_id();
    size_t number_ = 0;
    Observer observer_{*this};
};

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx::RegisterCrypto();
        vault = tmp / "V";
        plain = tmp / "P";
        out = tmp / "O";
        ASSERT_TRUE(MakeDir(vault) && MakeDir(plain) && MakeDir(out));
    }

    wxString Plain(const std::string& name, const std::string& bytes)
    {
        const wxString path = plain + "/" + wxString::FromUTF8(name.c_str());
        WriteBytes(path, bytes);
        return path;
    }

    // The plaintext of a vault file.
    std::string Decrypted(const wxString& source)
    {
        TempDir scratch;
        const fx::Outcome o = fx::Extract(source, scratch.Path(), {}, false, OnlyKey(key), nullptr);
        return o.ok() ? ReadBytes(scratch / source.AfterLast('/')) : "<" + o.CommandLine().utf8_string() + ">";
    }

    // A file of `bytes` zero bytes that takes no room on disk.
    wxString Sparse(const std::string& name, off_t bytes)
    {
        const wxString path = Plain(name, "");
        EXPECT_EQ(0, ::truncate(path.utf8_str(), bytes));
        return path;
    }


    TempDir tmp;
    wxString vault, plain, out;
    const fx::KeyRecord key{"Gen", fx::KeyGenerated, "MTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTI="};
};

} // namespace

// The limits as the keychain holds them (vault 0 inside the Dropbox folder,
// one more registered vault) plus the vault at work, applied to output folders.
TEST_F(BatchTest, OutputLimitsRefuseVaultsAndAskAboutTheSyncedFolder)
{
    const wxString dropbox = tmp / "Dropbox", registered = tmp / "Reg";
    ASSERT_TRUE(MakeDir(dropbox) && MakeDir(dropbox + "/Ferrox") && MakeDir(dropbox + "/Shared")
                && MakeDir(registered) && MakeDir(registered + "/sub") && MakeDir(vault + "/inner"));
    ASSERT_EQ(0, ::symlink((dropbox + "/Shared").utf8_str(), (tmp / "SharedLink").utf8_str()));
    ASSERT_EQ(0, ::symlink(vault.utf8_str(), (tmp / "VaultLink").utf8_str()));
    const wxString keychain = tmp / "Ferrox.conf";
    KeychainText()
        .Registry(2, 1)
        .Vault(0, dropbox + "/Ferrox", "DropBox")
        .Vault(1, registered, "Reg")
        .WriteTo(keychain);
    const fx::OutputLimits limits = fx::OutputLimits::Load(keychain, vault + "/");
    EXPECT_EQ(vault, limits.Named());

    struct Case {
        const char* what;
        wxString dir;
        fx::Status status;        // as loaded
        fx::Status saidAllowed;   // after the user agreed to the synced folder
    };
    const Case cases[] = {
        {"the vault at work", vault, fx::Status::IntoVault, fx::Status::IntoVault},
        {"inside the vault at work", vault + "/inner", fx::Status::IntoVault, fx::Status::IntoVault},
        {"the vault at work through a link", tmp / "VaultLink", fx::Status::IntoVault, fx::Status::IntoVault},
        {"inside a registered vault", registered + "/sub", fx::Status::IntoVault, fx::Status::IntoVault},
        {"the Dropbox vault, inside the synced folder", dropbox + "/Ferrox", fx::Status::IntoVault,
         fx::Status::IntoVault},
        {"inside the synced folder", dropbox + "/Shared", fx::Status::SyncedOutput, fx::Status::Ok},
        {"the synced folder itself", dropbox, fx::Status::SyncedOutput, fx::Status::Ok},
        {"the synced folder through a link", tmp / "SharedLink", fx::Status::SyncedOutput, fx::Status::Ok},
        {"a plain folder", out, fx::Status::Ok, fx::Status::Ok},
    };
    fx::OutputLimits allowed = limits;
    allowed.AllowSynced();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(static_cast<int>(c.status), static_cast<int>(limits.CheckFolder(c.dir).status));
        EXPECT_EQ(static_cast<int>(c.saidAllowed), static_cast<int>(allowed.CheckFolder(c.dir).status));
    }

    // Decrypting checks the folder with the file: its own vault first, the
    // synced folder before an existing target, and nothing is written unasked.
    ASSERT_TRUE(fx::EncryptFile(Plain("f.txt", "secret"), vault + "/f.txt", &key, nullptr).ok());
    WriteBytes(dropbox + "/Shared/f.txt", "older");
    const fx::Outcome synced = fx::Extract(vault + "/f.txt", dropbox + "/Shared", limits, false, OnlyKey(key), nullptr);
    EXPECT_EQ(static_cast<int>(fx::Status::SyncedOutput), static_cast<int>(synced.status));
    EXPECT_TRUE(synced.noDefault);
    EXPECT_NE(std::string::npos, synced.CommandLine().Find("--synced-ok"));
    EXPECT_EQ("older", ReadBytes(dropbox + "/Shared/f.txt"));
    EXPECT_EQ(static_cast<int>(fx::Status::OwnVault),
              static_cast<int>(fx::CheckExtract(vault + "/f.txt", vault, limits, true).status));
    EXPECT_EQ(static_cast<int>(fx::Status::TargetExists),
              static_cast<int>(fx::CheckExtract(vault + "/f.txt", dropbox + "/Shared", allowed, false).status));
    ASSERT_TRUE(fx::Extract(vault + "/f.txt", dropbox + "/Shared", allowed, true, OnlyKey(key), nullptr).ok());
    EXPECT_EQ("secret", ReadBytes(dropbox + "/Shared/f.txt"));
}

// The replace question: asked per file until an answer "to all", or not at
// all when the caller agreed beforehand; a front end that does not ask
// (Refused) has the file fail with the question's sentence.
TEST_F(BatchTest, ReplaceAnswersHoldForTheRestOfTheBatch)
{
    using R = fx::Reply;
    struct Case {
        const char* what;
        std::map<std::string, R> answers;
        bool replaceAll;
        std::vector<std::string> asked;
        std::set<std::string> replaced;   // of a, b, c
        size_t skipped;
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {"No, then Yes to all", {{"a", R::No}, {"b", R::YesToAll}}, false, {"a", "b"}, {"b", "c"}, 1, {}},
        {"Yes, then No to all", {{"a", R::Yes}, {"b", R::NoToAll}}, false, {"a", "b"}, {"a"}, 2, {}},
        {"No to all at once", {{"a", R::NoToAll}}, false, {"a"}, {}, 3, {}},
        {"agreed beforehand", {}, true, {}, {"a", "b", "c"}, 0, {}},
        {"nobody to ask", {}, false, {"a", "b", "c"}, {}, 0, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fx::VaultIndex index(dir.Path());
        fx::Vault v(dir.Path(), &index);
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(v.Add(Plain(name, std::string("old ") + name), &key, nullptr, false).ok());
        std::vector<wxString> paths;
        for (const char* name : {"a", "b", "c"})
            paths.push_back(Plain(name, std::string("new ") + name));
        paths.push_back(Plain("d", "new d"));

        ScriptedFront front;
        front.answers = c.answers;
        const fx::BatchResult r = fx::EncryptBatch(v, paths, key, c.replaceAll, front);
        EXPECT_EQ(c.asked, front.asked);
        EXPECT_EQ(c.skipped, r.skipped);
        EXPECT_EQ(c.failed, front.failed);
        for (const fx::BatchFailure& f : r.failed)
            EXPECT_NE(wxNOT_FOUND, f.outcome.CommandLine().Find("--overwrite")) << f.name;
        EXPECT_EQ(4 - c.skipped - c.failed.size(), r.done);
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ((c.replaced.count(name) ? "new " : "old ") + std::string(name), Decrypted(dir / name)) << name;
        EXPECT_EQ("new d", Decrypted(dir / "d"));
        EXPECT_EQ(r.failed.empty(), r.Summary().ok());
    }
}

// Refused files are collected with their reasons and the rest still goes in;
// outputs wait uncommitted (invisible) and are committed as the batch goes
// on, not all at its end; a file has its name only once it is complete, and
// every file done is in place with its index entry.
TEST_F(BatchTest, EncryptCollectsFailuresAndCommitsAsItGoes)
{
    std::vector<wxString> paths;
    for (int i = 0; i < 140; ++i)
        paths.push_back(Plain("f" + std::to_string(i), std::to_string(i)));
    paths.insert(paths.begin() + 10, Plain("vault.conf", "not an index"));
    paths.insert(paths.begin() + 20, plain + "/absent");
    // A device: no regular file (a folder is a tree of files now).
    paths.insert(paths.begin() + 30, "/dev/null");

    fx::VaultIndex index(vault);
    fx::Vault v(vault, &index);
    ScriptedFront front;
    size_t doneBeforeTheLast = 0;
    std::set<std::string> complete;   // the visible files found complete
    front.beforeFile = [&](size_t number) {
        const std::set<std::string> visible = VaultFiles(vault);
        for (const std::string& name : front.done)
            ASSERT_TRUE(visible.count(name)) << name << " reported done before it was in place";
        // A file that has its name holds all of its data.
        for (const std::string& name : visible) {
            if (complete.insert(name).second) {
                EXPECT_EQ(name.substr(1), Decrypted(vault + "/" + name)) << name;
            }
        }
        // A few files before the end, the commit under way is let finish:
        // its files are reported before the batch goes on.
        if (number + 5 == paths.size())
            for (int i = 0; i < 1000 && v.Committing() && !v.CommitFlushed(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (number == paths.size())
            doneBeforeTheLast = front.done.size();
    };
    const fx::BatchResult r = fx::EncryptBatch(v, paths, key, false, front);
    EXPECT_TRUE(front.begun && front.ended);
    EXPECT_EQ(140u, r.done);
    EXPECT_GE(doneBeforeTheLast, 128u) << "the files were committed only at the end";
    ASSERT_EQ(3u, r.failed.size());
    EXPECT_EQ(static_cast<int>(fx::Status::VaultConf), static_cast<int>(r.failed[0].outcome.status));
    EXPECT_EQ(static_cast<int>(fx::Status::OpenSource), static_cast<int>(r.failed[1].outcome.status));
    EXPECT_EQ(static_cast<int>(fx::Status::NotRegular), static_cast<int>(r.failed[2].outcome.status));
    EXPECT_EQ((std::vector<std::string>{"vault.conf", "absent", "null"}), front.failed);
    EXPECT_EQ(140u, VaultFiles(vault).size());
    EXPECT_EQ("Gen", index.KeyFor("f0"));
    EXPECT_EQ("Gen", index.KeyFor("f139"));
    EXPECT_EQ("139", Decrypted(vault + "/f139"));
    const fx::Outcome summary = r.Summary();
    EXPECT_FALSE(summary.ok());
    EXPECT_TRUE(summary.sentence.StartsWith("140 of 143 files encrypted\n3 failed:\nvault.conf: "));
}

// A cancel between files or inside one keeps every file finished before it
// (committed, indexed) and leaves nothing of the rest, not even a temporary.
TEST_F(BatchTest, CancelKeepsWhatWasCommitted)
{
    struct Case {
        const char* what;
        size_t stopBefore, cutIn;
        size_t done, notStarted;
        bool cut;
    };
    const Case cases[] = {
        {"between files", 4, 0, 3, 2, false},
        {"inside a file", 0, 3, 2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fx::VaultIndex index(dir.Path());
        fx::Vault v(dir.Path(), &index);
        std::vector<wxString> paths;
        for (const char* name : {"one", "two", "three", "four", "five"})
            paths.push_back(Plain(name, std::string(200000, name[0])));
        ScriptedFront front;
        front.stopBeforeFile = c.stopBefore;
        front.cutInFile = c.cutIn;
        const fx::BatchResult r = fx::EncryptBatch(v, paths, key, false, front);
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(c.done, r.done);
        EXPECT_EQ(c.notStarted, r.notStarted);
        EXPECT_TRUE(r.failed.empty());
        EXPECT_EQ(c.cut, r.cut.cancelled());
        std::set<std::string> expected;
        for (size_t i = 0; i < c.done; ++i)
            expected.insert(paths[i].AfterLast('/').utf8_string());
        EXPECT_EQ(expected, VaultFiles(dir.Path()));
        for (const std::string& name : expected)
            EXPECT_EQ("Gen", index.KeyFor(wxString::FromUTF8(name.c_str())));
        EXPECT_EQ("Unknown", index.KeyFor(paths[c.done].AfterLast('/')));
        EXPECT_NE(wxNOT_FOUND, r.Summary().sentence.Find(wxString::Format("%zu not done (cancelled)", c.notStarted)));
    }
}

// Decrypting many: the folder's refusal and the synced folder's question come
// once, before any file; then the replace question and failures per file.
TEST_F(BatchTest, DecryptAsksAboutTheFolderOnceThenPerFile)
{
    const wxString dropbox = tmp / "Dropbox", shared = dropbox + "/Shared";
    ASSERT_TRUE(MakeDir(dropbox) && MakeDir(shared));
    std::vector<wxString> sources;
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(fx::EncryptFile(Plain(name, std::string("plain ") + name), vault + "/" + name, &key, nullptr).ok());
        sources.push_back(vault + "/" + name);
    }
    WriteBytes(vault + "/short", std::string(30, 'x'));
    sources.push_back(vault + "/short");
    const fx::OutputLimits limits({}, dropbox, vault);

    // A vault folder refuses the whole batch; nothing is asked or begun.
    {
        ScriptedFront front;
        const fx::BatchResult r = fx::DecryptBatch(sources, vault, limits, false, OnlyKey(key), front);
        EXPECT_EQ(static_cast<int>(fx::Status::IntoVault), static_cast<int>(r.refusal.status));
        EXPECT_FALSE(front.begun);
        EXPECT_TRUE(front.asked.empty());
    }
    // The synced folder: declined (the window) or not asked (ferroxctl): nothing written.
    for (const fx::Reply reply : {fx::Reply::No, fx::Reply::Refused}) {
        ScriptedFront front;
        if (reply != fx::Reply::Refused)
            front.answers["Shared"] = reply;
        const fx::BatchResult r = fx::DecryptBatch(sources, shared, limits, false, OnlyKey(key), front);
        EXPECT_EQ(static_cast<int>(reply == fx::Reply::No ? fx::Status::Cancelled : fx::Status::SyncedOutput),
                  static_cast<int>(r.refusal.status));
        EXPECT_EQ(std::vector<std::string>{"Shared"}, front.asked);
        EXPECT_TRUE(NamesIn(shared).empty());
    }
    // Agreed once; b exists and is kept, c exists and is replaced; the short file fails.
    WriteBytes(shared + "/b", "keep");
    WriteBytes(shared + "/c", "replace");
    ScriptedFront front;
    front.answers = {{"Shared", fx::Reply::Yes}, {"b", fx::Reply::No}, {"c", fx::Reply::Yes}};
    const fx::BatchResult r = fx::DecryptBatch(sources, shared, limits, false, OnlyKey(key), front);
    EXPECT_TRUE(r.refusal.ok());
    EXPECT_EQ((std::vector<std::string>{"Shared", "b", "c"}), front.asked);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), front.done);
    EXPECT_EQ(1u, r.skipped);
    ASSERT_EQ(1u, r.failed.size());
    EXPECT_EQ("short", r.failed[0].name);
    EXPECT_EQ("plain a", ReadBytes(shared + "/a"));
    EXPECT_EQ("keep", ReadBytes(shared + "/b"));
    EXPECT_EQ("plain c", ReadBytes(shared + "/c"));
    EXPECT_EQ((std::set<std::string>{"a", "b", "c"}), NamesIn(shared));

    // One file is checked in its own order: the synced folder comes with it.
    ScriptedFront single;
    const fx::BatchResult one = fx::DecryptBatch({sources[0]}, shared, limits, true, OnlyKey(key), single);
    ASSERT_EQ(1u, one.failed.size());
    EXPECT_EQ(static_cast<int>(fx::Status::SyncedOutput), static_cast<int>(one.failed[0].outcome.status));
}

// Files run side by side, but whatever a later one does first, the front end
// hears of the files in their order, always on the batch's own thread, with
// failures in their place; the big first file keeps a worker busy while the
// small ones after it finish on another.
TEST_F(BatchTest, ParallelFilesAreReportedInFileOrder)
{
    const wxString big = Sparse("big", 64 << 20);
    const std::vector<wxString> plainFiles = {big, Plain("s1", "one"), plain + "/absent", Plain("s2", "two"), "/dev/null"};
    ASSERT_TRUE(MakeDir(tmp / "V2"));
    for (const wxString& source : {big, plain + "/s1", plain + "/s2"})
        ASSERT_TRUE(fx::EncryptFile(source, tmp / "V2/" + source.AfterLast('/'), &key, nullptr).ok());
    WriteBytes(tmp / "V2/short", std::string(30, 'x'));
    const std::vector<wxString> vaultFiles = {tmp / "V2/big", tmp / "V2/s1", tmp / "V2/short", tmp / "V2/s2"};

    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        fx::VaultIndex index(vault);
        fx::Vault v(vault, &index);
        ScriptedFront front;
        const fx::BatchResult r = encrypting ? fx::EncryptBatch(v, plainFiles, key, false, front)
                                             : fx::DecryptBatch(vaultFiles, out, {}, false, OnlyKey(key), front);
        EXPECT_EQ((std::vector<std::string>{"big", "s1", "s2"}), front.done);
        ASSERT_EQ(encrypting ? 2u : 1u, r.failed.size());
        EXPECT_EQ(encrypting ? "absent" : "short", r.failed[0].name);
        EXPECT_EQ(encrypting ? (std::vector<std::string>{"absent", "null"}) : std::vector<std::string>{"short"},
                  front.failed);
        EXPECT_EQ(0, front.offThread.load());
        EXPECT_EQ(0u, r.notStarted);
        if (encrypting) {
            EXPECT_EQ((std::set<std::string>{"big", "s1", "s2"}), VaultFiles(vault));
            EXPECT_EQ("two", Decrypted(vault + "/s2"));
            EXPECT_EQ("Gen", index.KeyFor("big"));
        } else {
            EXPECT_EQ((std::set<std::string>{"big", "s1", "s2"}), NamesIn(out));
            EXPECT_EQ(static_cast<off_t>(64 << 20), static_cast<off_t>(ReadBytes(out + "/big").size()));
            EXPECT_EQ("one", ReadBytes(out + "/s1"));
        }
    }
}

// A cancel while files run side by side: the files reported before it are
// kept, the file in its turn is the one cut, and nothing remains of the files
// after it, not even of one that was finished already (a decrypted file in
// place is removed again) nor a temporary.  A decrypt that replaces a file
// waits for its turn, so that the cancel cannot cost the file it replaced.
TEST_F(BatchTest, CancelInAParallelBatchCutsTheFileInItsTurn)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "the later files finish beside the cut one only with two processors";
    // The cut file runs long: a gigabyte of zeros to encrypt, or to decrypt
    // behind a real header (whose tag would fail at the end).
    const std::vector<wxString> plainFiles = {Plain("a", "aa"), Plain("b", "bb"), Sparse("big", 1LL << 30),
                                              Plain("c", "cc"), Plain("d", "dd")};
    ASSERT_TRUE(MakeDir(tmp / "V2"));
    std::vector<wxString> vaultFiles;
    for (const char* name : {"a", "b", "big", "c", "d"}) {
        const wxString source = std::string(name) == "big" ? plain + "/a" : plain + "/" + name;
        vaultFiles.push_back(tmp / "V2/" + name);
        ASSERT_TRUE(fx::EncryptFile(source, vaultFiles.back(), &key, nullptr).ok());
    }
    ASSERT_EQ(0, ::truncate(vaultFiles[2].utf8_str(), 1LL << 30));

    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        TempDir dir;
        fx::VaultIndex index(dir.Path());
        fx::Vault v(dir.Path(), &index);
        ScriptedFront front;
        front.cutInFile = 3;
        if (!encrypting) {
            WriteBytes(dir / "d", "old d");
            // A decrypted file shows when it is done: the cancel waits for the one after the cut one.
            front.cutWhen = [&]() { return NamesIn(dir.Path()).count("c") > 0; };
        }
        const fx::BatchResult r = encrypting ? fx::EncryptBatch(v, plainFiles, key, false, front)
                                             : fx::DecryptBatch(vaultFiles, dir.Path(), {}, true, OnlyKey(key), front);
        EXPECT_TRUE(r.stopped);
        EXPECT_TRUE(r.cut.cancelled()) << r.cut.CommandLine();
        EXPECT_EQ(2u, r.done);
        EXPECT_EQ(3u, r.notStarted);
        EXPECT_TRUE(r.failed.empty());
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), front.done);
        std::set<std::string> left = NamesIn(dir.Path());
        left.erase("vault.conf");
        if (encrypting) {
            EXPECT_EQ((std::set<std::string>{"a", "b"}), left);
            EXPECT_EQ("Gen", index.KeyFor("b"));
            EXPECT_EQ("Unknown", index.KeyFor("c"));
        } else {
            EXPECT_EQ((std::set<std::string>{"a", "b", "d"}), left);
            EXPECT_EQ("old d", ReadBytes(dir / "d"));
        }
    }
}
