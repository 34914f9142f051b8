// SPDX-License-Identifier: Apache-2.0
// The three directions of a batch, each a policy of the one runner
// (BatchRunner.h): what a file's checks, questions, job, result and commit
// are when encrypting, decrypting and checking.
#include "core/vault/Batch.h"

#include <cerrno>
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/io/TempFiles.h"
#include "core/io/Utf8.h"
#include "core/keys/KeyStore.h"
#include "core/vault/BatchRunner.h"

namespace fx {

namespace {

using batch::Decision;
using batch::Entry;
using batch::kAlongsideFrom;
using batch::ReplaceAnswers;
using batch::Runner;
using batch::Tally;

// Bytes of a file, 0 when it cannot be looked at.
uint64_t SizeOf(const wxString& path)
{
    struct stat st;
    return ::stat(OsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

std::vector<uint64_t> Sizes(const std::vector<wxString>& paths, uint64_t* range)
{
    std::vector<uint64_t> sizes;
    *range = paths.size();
    for (const wxString& path : paths) {
        sizes.push_back(SizeOf(path));
        *range += sizes.back();
    }
    return sizes;
}

// The keys a vault file's header names, copied for the file's own job, so
// that no two threads read one record (a record's strings convert through
// caches inside themselves, which two threads must not fill at once).
class OwnKeys {
public:
    // Keeps copies of the keys `lookup` gives for `stored`; they are the ones returned.
    std::vector<const KeyRecord*> Take(const KeyLookup& lookup, const std::string& stored)
    {
        looked_ = true;
        stored_ = stored;
        keys_.clear();
        for (const KeyRecord* key : lookup(stored_))
            if (key)
                keys_.push_back(*key);
        return Given(stored);
    }
    // Looks up the keys of the vault file `source`'s header ahead of the
    // engine, on the caller's thread; nothing to do without a lookup.
    void LookUp(const KeyLookup& lookup, const wxString& source)
    {
        if (!lookup)
            return;
        looked_ = true;
        Fd in(::open(OsPath(source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        FileHeader header;
        int err = 0;
        // A header that cannot be read fails the file before any key is asked for.
        if (!in.valid()
            || ReadFull(in.get(), reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err) != kHeaderSize)
            return;
        Take(lookup, HeaderKeyNameBytes(header));
    }
    // The copies as a lookup once they were looked up, else `lookup`.
    KeyLookup Or(const KeyLookup& lookup) const
    {
        if (!looked_)
            return lookup;
        return [this](const std::string& stored) { return Given(stored); };
    }

private:
    std::vector<const KeyRecord*> Given(const std::string& stored) const
    {
        std::vector<const KeyRecord*> keys;
        if (looked_ && stored == stored_)
            for (const KeyRecord& key : keys_)
                keys.push_back(&key);
        return keys;
    }

    bool looked_ = false;
    std::string stored_;            // the header's key name
    std::vector<KeyRecord> keys_;
};

// A decrypt, on the batch's thread or a worker.
struct DecryptJob {
    ExtractJob extract;
    OwnKeys keys;                  // a worker's
    bool placed = false;           // on a worker: the output is in place as `made`
    struct stat made {};
};

// What a check finds of a file before reading it: nothing there, no vault
// file (not a regular file, or the vault's index), or a file to check.
struct VerifyLook {
    enum class Kind { Missing, NotVault, File };
    bool looked = false;
    Kind kind = Kind::Missing;
    int err = 0;         // Missing: why
    uint64_t size = 0;   // File: its bytes
};

VerifyLook LookAtVerified(const wxString& source)
{
    VerifyLook look;
    look.looked = true;
    struct stat st;
    if (source.empty()) {
        look.err = ENOENT;
    } else if (::stat(OsPath(source).c_str(), &st) != 0) {
        look.err = errno;
    } else if (!S_ISREG(st.st_mode) || BaseName(source) == "vault.conf") {
        look.kind = VerifyLook::Kind::NotVault;
    } else {
        look.kind = VerifyLook::Kind::File;
        look.size = static_cast<uint64_t>(st.st_size);
    }
    return look;
}

// A check of one file, for the batch's thread or a worker.
struct VerifyJob {
    wxString source;   // the worker's own copy
    VerifyLook look;
    OwnKeys keys;      // a worker's
    VaultResult result;
};

// The result of a file that is not read: the engine's, had it tried.
void PrejudgeVerified(VerifyJob& job)
{
    if (job.look.kind == VerifyLook::Kind::Missing) {
        job.result.status = VaultStatus::OpenSource;
        job.result.detail = SysText(job.look.err);
    } else if (job.look.kind == VerifyLook::Kind::NotVault) {
        job.result.status = VaultStatus::NotRegular;
    }
}

Verdict VerdictOf(const VerifyJob& job)
{
    Verdict verdict;
    verdict.result = job.result;
    Label state = Label::VerifyError;
    if (job.look.kind == VerifyLook::Kind::Missing) {
        state = Label::VerifyMissing;
    } else if (job.look.kind == VerifyLook::Kind::NotVault) {
        verdict.why = Describe(Status::NotVaultFile, job.source);
    } else {
        switch (job.result.status) {
        case VaultStatus::Ok: state = Label::VerifyOk; break;
        case VaultStatus::KeyMissing: state = Label::VerifyKeyMissing; break;
        // Not "damaged": the tag cannot tell an altered file from another
        // key of the name it stores (see DecryptImpl).
        case VaultStatus::AuthFailed: state = Label::VerifyWrongKey; break;
        case VaultStatus::Damaged: state = Label::VerifyDamaged; break;
        case VaultStatus::ShortHeader: state = Label::VerifyShort; break;
        default: verdict.why = DescribeDecrypt(job.result, job.source, wxString()); break;
        }
    }
    verdict.word = state;
    verdict.state = Word(state, job.result.key);
    // "key missing (the file needs a key named "Old")".
    if (state == Label::VerifyKeyMissing && !job.result.key.empty())
        verdict.state += " (" + Word(Label::KeyNeeded, job.result.key) + ")";
    return verdict;
}

// Encrypting files into a vault.  Many files are flushed to disk together,
// and a file is reported done once its commit is finished.
class EncryptPolicy {
public:
    using Job = Vault::AddJob;
    using E = Entry<Job>;

    EncryptPolicy(Vault& vault, const BatchFiles& files, const KeyRecord& key, bool replaceAll, BatchFront& front,
                  Tally& tally)
        : vault_(vault), paths_(files.sources), names_(files.names), key_(key), front_(front), tally_(tally),
          answers_(replaceAll), sizes_(Sizes(paths_, &range_)), title_(fx::Title(Label::BatchEncrypting))
    {
    }
    uint64_t Range() const { return range_; }
    const wxString& Title() const { return title_; }

    BatchStep Step(size_t i) const
    {
        const wxString& name = names_[i];
        return {title_, BatchLine(true, i + 1, paths_.size(), name), name, sizes_[i]};
    }
    bool Alongside(size_t i) const { return paths_.size() > 1 && sizes_[i] >= kAlongsideFrom; }

    Decision Decide(size_t i, E& e, bool inTurn, const std::deque<E>& window)
    {
        const wxString& path = paths_[i];
        const wxString& name = names_[i];
        // The same name again: the vault knows of the earlier one once it is reported.
        if (!inTurn)
            for (const E& other : window)
                if (other.job && other.name == name)
                    return Decision::Wait;
        Vault::AddLook look;
        e.refusal = vault_.CheckAdd(path, key_.name, &look, name);
        if (!e.refusal.ok())
            return Refuse(e);
        bool replace = answers_.YesToAll();
        if (!replace && vault_.Holds(name, &look)) {
            if (!inTurn && !answers_.NoToAll())
                return Decision::Wait;
            const Reply reply = answers_.Decide(front_, Describe(Status::VaultHolds, name));
            if (reply == Reply::No) {
                e.state = E::State::Skipped;
                return Decision::Decided;
            }
            if (reply != Reply::Yes) {
                e.refusal = Describe(Status::VaultHolds, name);
                return Refuse(e);
            }
            replace = true;
            // The answer may have taken a while: the file and the vault
            // are looked at again.
            look = Vault::AddLook();
        }
        auto job = std::make_unique<Job>();
        e.refusal = vault_.PrepareAdd(path, key_, replace, job.get(), &look, name);
        if (!e.refusal.ok())
            return Refuse(e);
        e.name = name;
        e.job = std::move(job);
        return Decision::Run;
    }
    void Queued(Job&) {}
    void Work(Job& job, ProgressObserver* progress, const EngineOptions& options) const { job.Run(progress, options); }
    void Cancel(Job& job) const { job.Cancel(); }
    // A cut file's output is dropped uncommitted.
    Outcome Finish(E& e, bool cut)
    {
        if (cut)
            e.job->Cancel();
        return vault_.FinishAdd(*e.job);
    }
    void Report(size_t i, E&, const Outcome& result)
    {
        const wxString& name = names_[i];
        if (!result.ok())
            tally_.Fail(name, result);
        else if (paths_.size() > 1)
            waiting_.push_back(name);
        else
            tally_.Done(name);
    }
    void Between()
    {
        if (vault_.CommitFlushed())
            FinishCommit();
        if (vault_.CommitDue())
            StartCommit();
    }
    // The files on their way after a stop leave nothing: their outputs are
    // dropped uncommitted.
    void Drop(const std::deque<E>&) {}
    // What was finished is kept, also after a cancel.
    void Close()
    {
        StartCommit();
        FinishCommit();
    }

private:
    static Decision Refuse(E& e)
    {
        e.state = E::State::Refused;
        return Decision::Decided;
    }
    void FinishCommit()
    {
        std::set<wxString> lost;
        for (const Outcome& o : vault_.FinishCommit()) {
            // The outcome names the destination, the source or (VaultHolds) the name alone.
            wxString name = o.subject;
            if (!name.StartsWith(vault_.Dir() + "/", &name)) {
                const auto source = std::find(paths_.begin(), paths_.end(), o.subject);
                if (source != paths_.end())
                    name = names_[static_cast<size_t>(source - paths_.begin())];
            }
            lost.insert(name);
            tally_.Fail(name, o);
        }
        for (const wxString& name : flushing_)
            if (lost.count(name) == 0)
                tally_.Done(name);
        flushing_.clear();
    }
    void StartCommit()
    {
        if (vault_.Committing())
            FinishCommit();
        vault_.StartCommit();
        flushing_ = std::move(waiting_);
        waiting_.clear();
    }

    Vault& vault_;
    const std::vector<wxString>& paths_;
    const std::vector<wxString>& names_;
    const KeyRecord& key_;
    BatchFront& front_;
    Tally& tally_;
    ReplaceAnswers answers_;
    uint64_t range_ = 0;
    const std::vector<uint64_t> sizes_;
    const wxString title_;
    // Files written but not yet flushed and put in place: waiting for a
    // commit, and in the commit under way.
    std::vector<wxString> waiting_, flushing_;
};

// Decrypting vault files into one folder.  The synced folder's question is
// asked once, when a file meets it.
class DecryptPolicy {
public:
    using Job = DecryptJob;
    using E = Entry<Job>;

    DecryptPolicy(const BatchFiles& files, const wxString& outDir, OutputLimits& limits, bool replaceAll,
                  const KeyLookup& lookup, BatchFront& front, Tally& tally)
        : sources_(files.sources), names_(files.names), outDir_(outDir), limits_(limits), lookup_(lookup), front_(front), tally_(tally),
          answers_(replaceAll)
    {
    }
    // Asks the synced folder's question; a yes allows it for every file.
    Reply AskSynced(const Outcome& question)
    {
        syncedAsked_ = true;
        const Reply reply = front_.Ask(question, false);
        if (reply == Reply::Yes || reply == Reply::YesToAll)
            limits_.AllowSynced();
        return reply;
    }
    // The sizes, once the folder passed.
    uint64_t Measure()
    {
        uint64_t range = 0;
        sizes_ = Sizes(sources_, &range);
        return range;
    }

    BatchStep Step(size_t i) const
    {
        const wxString& name = NameOf(i);
        return {title_, BatchLine(false, i + 1, sources_.size(), name), name, sizes_[i]};
    }
    bool Alongside(size_t i) const { return sources_.size() > 1 && sizes_[i] >= kAlongsideFrom; }

    Decision Decide(size_t i, E& e, bool inTurn, const std::deque<E>& window)
    {
        const wxString& source = sources_[i];
        const wxString& name = NameOf(i);
        if (!inTurn)
            for (const E& other : window)
                if (other.job && other.name == name)
                    return Decision::Wait;
        bool replace = answers_.YesToAll();
        e.refusal = CheckExtract(source, outDir_, limits_, replace, As(i), &cleaned_);
        if (e.refusal.status == Status::SyncedOutput && !syncedAsked_) {
            if (!inTurn)
                return Decision::Wait;
            AskSynced(e.refusal);
            e.refusal = CheckExtract(source, outDir_, limits_, replace, As(i), &cleaned_);
        }
        if (e.refusal.status == Status::TargetExists) {
            if (!inTurn && !answers_.NoToAll())
                return Decision::Wait;
            const Reply reply = answers_.Decide(front_, e.refusal);
            if (reply == Reply::No) {
                e.state = E::State::Skipped;
                return Decision::Decided;
            }
            if (reply != Reply::Yes)
                return Refuse(e);
            replace = true;
        } else if (!e.refusal.ok()) {
            return Refuse(e);
        }
        auto job = std::make_unique<Job>();
        e.refusal = job->extract.Prepare(source, outDir_, limits_, replace, As(i), &cleaned_);
        if (!e.refusal.ok())
            return Refuse(e);
        // A file that replaces another runs in its turn only: a cancel may
        // drop what runs ahead, and the file it replaced would be lost.
        if (!inTurn && job->extract.Replacing())
            return Decision::Wait;
        e.name = name;
        e.job = std::move(job);
        return Decision::Run;
    }
    // A worker decrypts with copies of the keys the header names.
    void Queued(Job& job) { job.keys.LookUp(lookup_, job.extract.Source()); }
    void Work(Job& job, ProgressObserver* progress, const EngineOptions& options) const
    {
        job.extract.Run(job.keys.Or(lookup_), progress, options);
        job.placed = job.extract.Succeeded() && ::lstat(OsPath(job.extract.Target()).c_str(), &job.made) == 0;
    }
    void Cancel(Job& job) const { job.extract.Cancel(); }
    // A cut file's output is removed again (Drop), unless it replaced a
    // file: the file it replaced is gone, so it counts as done.
    Outcome Finish(E& e, bool cut)
    {
        if (cut && !e.job->extract.Replacing())
            e.job->extract.Cancel();
        return e.job->extract.Finish();
    }
    void Report(size_t i, E&, const Outcome& result)
    {
        const wxString& name = NameOf(i);
        if (result.ok())
            tally_.Done(name);
        else
            tally_.Fail(name, result);
    }
    void Between() {}
    // The files on their way after a stop leave nothing: an output already
    // in place is removed again (never one that replaced a file: those run
    // in their turn only).
    void Drop(const std::deque<E>& window)
    {
        bool removed = false;
        for (const E& e : window) {
            if (!e.task || !e.job->placed)
                continue;
            const wxString& target = e.job->extract.Target();
            struct stat st;
            if (::lstat(OsPath(target).c_str(), &st) == 0 && st.st_dev == e.job->made.st_dev
                && st.st_ino == e.job->made.st_ino && ::unlink(OsPath(target).c_str()) == 0)
                removed = true;
        }
        if (removed)
            SyncFolder(outDir_);
    }
    void Close() {}

private:
    static Decision Refuse(E& e)
    {
        e.state = E::State::Refused;
        return Decision::Decided;
    }

    // The file's name as the batch shows it, and its path below outDir
    // (empty: its own name).
    const wxString& NameOf(size_t i) const { return names_[i]; }
    wxString As(size_t i) const { return names_[i] == BaseName(sources_[i]) ? wxString() : names_[i]; }

    const std::vector<wxString>& sources_;
    const std::vector<wxString>& names_;
    const wxString& outDir_;
    OutputLimits& limits_;
    const KeyLookup& lookup_;
    BatchFront& front_;
    Tally& tally_;
    ReplaceAnswers answers_;
    bool syncedAsked_ = false;
    std::set<wxString> cleaned_;   // output folders rid of stale temporaries
    std::vector<uint64_t> sizes_;
    const wxString title_ = fx::Title(Label::BatchDecrypting);
};

// A front end that shows nothing, for a check without one.
class QuietFront : public BatchFront {
public:
    void Begin(const wxString&, uint64_t) override {}
    bool StartFile(const BatchStep&) override { return true; }
    ProgressObserver* Progress() override { return nullptr; }
    void FinishFile() override {}
    void End() override {}
    Reply Ask(const Outcome&, bool) override { return Reply::Refused; }
};

// Checking vault files: nothing is asked, so every file may go ahead.
class VerifyPolicy {
public:
    using Job = VerifyJob;
    using E = Entry<Job>;

    VerifyPolicy(const std::vector<wxString>& sources, const KeyLookup& lookup,
                 const std::function<void(size_t, const Verdict&)>& each, bool shown)
        : sources_(sources), looks_(sources.size()), each_(each), shown_(shown), lookup_(lookup)
    {
    }
    // The sizes the front end shows; without one each file is looked at
    // only in its turn (or once it may go ahead).
    uint64_t Measure()
    {
        uint64_t range = 0;
        if (shown_)
            sizes_ = Sizes(sources_, &range);
        return range;
    }
    size_t Checked() const { return checked_; }

    BatchStep Step(size_t i) const
    {
        if (!shown_)
            return {};
        const wxString name = BaseName(sources_[i]);
        return {title_, CheckLine(i + 1, sources_.size(), name), name, sizes_[i]};
    }
    bool Alongside(size_t i)
    {
        return sources_.size() > 1 && Look(i).kind == VerifyLook::Kind::File && Look(i).size >= kAlongsideFrom;
    }
    // A file that needs no check gets its result at once.
    Decision Decide(size_t i, E& e, bool, const std::deque<E>&)
    {
        e.job = std::make_unique<Job>();
        e.job->source = sources_[i];
        e.job->look = Look(i);
        e.state = E::State::Running;
        PrejudgeVerified(*e.job);
        return e.job->look.kind == VerifyLook::Kind::File ? Decision::Run : Decision::Decided;
    }
    void Queued(Job&) {}
    // The engine asks for the keys on the thread the file runs on; the
    // caller's lookup is called one call at a time, and the file is checked
    // with copies of the records it gives.
    void Work(Job& job, ProgressObserver* progress, const EngineOptions& options) const
    {
        const KeyLookup own = [this, &job](const std::string& stored) {
            std::lock_guard<std::mutex> lock(lookupMutex_);
            return job.keys.Take(lookup_, stored);
        };
        job.result = Verify(job.source, lookup_ ? own : lookup_, progress, options);
    }
    void Cancel(Job& job) const { job.result.status = VaultStatus::Cancelled; }
    Outcome Finish(E& e, bool cut)
    {
        if (cut)
            e.job->result.status = VaultStatus::Cancelled;
        return e.job->result.status == VaultStatus::Cancelled ? Describe(Status::Cancelled) : Outcome();
    }
    void Report(size_t i, E& e, const Outcome&)
    {
        each_(i, VerdictOf(*e.job));
        ++checked_;
    }
    void Between() {}
    // The files on their way after a stop are dropped unreported.
    void Drop(const std::deque<E>&) {}
    void Close() {}

private:
    const VerifyLook& Look(size_t i)
    {
        if (!looks_[i].looked)
            looks_[i] = LookAtVerified(sources_[i]);
        return looks_[i];
    }

    const std::vector<wxString>& sources_;
    std::vector<VerifyLook> looks_;
    const std::function<void(size_t, const Verdict&)>& each_;
    const bool shown_;
    const KeyLookup& lookup_;
    mutable std::mutex lookupMutex_;
    std::vector<uint64_t> sizes_;
    const wxString title_ = fx::Title(Label::BatchChecking);
    size_t checked_ = 0;
};

} // namespace

Outcome BatchResult::Summary() const
{
    return DescribeBatch(encrypting, done, skipped, failed, notStarted, leftOut, faultyLeftOut > 0);
}

namespace {

// A file of a batch by itself, under its own name.
void AddOwn(BatchFiles& files, const wxString& path)
{
    files.sources.push_back(path);
    files.names.push_back(BaseName(path));
}

// What a walk found, added to `files`: each file from `base` + "/" + its
// path, named `prefix` + its path.
void AddTree(BatchFiles& files, const FolderTree& tree, const wxString& base, const wxString& prefix,
             bool vaultFiles)
{
    std::set<wxString> stale;  // the vault's folders where a writer left temporaries
    for (const std::string& path : tree.files) {
        const wxString name = FromStrictUtf8(path);
        const wxString own = BaseName(name);
        // A vault's own files in its folders: never a temporary nor an index.
        if (vaultFiles && IsTemporaryName(OsPath(own)))
            stale.insert(ParentDir(base + "/" + name));
        if (vaultFiles && (!IsVaultFileName(own) || IsTemporaryName(OsPath(own))))
            continue;
        files.sources.push_back(base + "/" + name);
        files.names.push_back(prefix + name);
    }
    for (const std::string& folder : tree.emptyFolders)
        files.emptyFolders.push_back(prefix + FromStrictUtf8(folder));
    for (const TreeSkipped& skipped : tree.skipped) {
        files.leftOut.push_back(prefix.empty() ? skipped.Text() : TreeSkipText(skipped.why,
                                                                                 PrintableName(prefix) + PrintablePath(skipped.path),
                                                                                 skipped.reason));
        if (skipped.why == TreeSkip::BadName || skipped.why == TreeSkip::Unreadable)
            ++files.faulty;
    }
    // Those a writer still at work holds are kept (see TempFiles.h).
    for (const wxString& folder : stale)
        RemoveStaleTemps(folder);
}

bool IsFolder(const wxString& path, bool followLink)
{
    struct stat st;
    const std::string os = OsPath(path);
    return (followLink ? ::stat(os.c_str(), &st) : ::lstat(os.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

// Makes the empty folders of `files` below the vault or the output folder;
// a folder that cannot be made is a failure of the batch.
void MakeEmptyFolders(const BatchFiles& files, const std::function<Outcome(const wxString&)>& make, Tally& tally)
{
    for (const wxString& folder : files.emptyFolders) {
        const Outcome made = make(folder);
        if (!made.ok())
            tally.Fail(folder, made);
    }
}

// The refused folders, reported before any file; true when they are all
// the batch holds, and the first is then the batch's refusal.
bool ReportRefused(const BatchFiles& files, Tally& tally)
{
    if (files.sources.empty() && files.emptyFolders.empty() && files.leftOut.empty() && files.refused.size() == 1) {
        tally.result.refusal = files.refused.front().outcome;
        return true;
    }
    for (const BatchFailure& refused : files.refused) {
        tally.Fail(refused.name, refused.outcome);
        ++tally.started;
    }
    tally.result.leftOut = files.leftOut;
    tally.result.faultyLeftOut = files.faulty;
    return false;
}

} // namespace

namespace {

// The folder that holds the folder `path` names, from which the walk's
// paths (which begin with that folder's own name) are read: "Photos/." and
// "Photos/2024/.." name the folder itself, which the walk calls by its real
// name, so its holder is the real one's.
wxString HolderOf(const wxString& path)
{
    const wxString named = TrimDir(path);
    const wxString last = BaseName(named);
    if (last.empty() || last == "." || last == "..")
        return ParentDir(RealPath(Absolute(named)));
    return ParentDir(named);
}

} // namespace

BatchFiles FilesToEncrypt(const std::vector<wxString>& paths, const VaultFolders& vaults)
{
    BatchFiles files;
    for (const wxString& path : paths) {
        // The folder the user named, also through a link.
        if (!IsFolder(path, true)) {
            AddOwn(files, path);
            continue;
        }
        const FolderTree tree = WalkFolder(path, vaults);
        if (!tree.ok()) {
            files.refused.push_back({path, Describe(Status::FolderRefused, tree.sentence)});
            continue;
        }
        AddTree(files, tree, HolderOf(path), wxString(), false);
    }
    return files;
}

BatchFiles FilesToDecrypt(const wxString& vaultDir, const std::vector<wxString>& vaultPaths)
{
    BatchFiles files;
    const wxString top = TrimDir(vaultDir);
    for (const wxString& given : vaultPaths) {
        const wxString path = TrimDir(given);
        if (!IsVaultPath(path)) {
            files.refused.push_back({given, Describe(Status::NotVaultFile, top + "/" + given)});
            continue;
        }
        const wxString at = top + "/" + path;
        // A folder of the vault is walked; a link to one is no folder of it.
        if (!IsFolder(at, false)) {
            files.sources.push_back(at);
            files.names.push_back(path);
            continue;
        }
        const FolderTree tree = WalkFolder(at, VaultFolders());
        if (!tree.ok()) {
            files.refused.push_back({given, Describe(Status::FolderRefused, tree.sentence)});
            continue;
        }
        const wxString parent = path.Find('/') != wxNOT_FOUND ? ParentDir(path) + "/" : wxString();
        AddTree(files, tree, ParentDir(at), parent, true);
    }
    return files;
}

bool VaultTreeFiles(const wxString& dir, std::vector<wxString>* paths)
{
    // The top level and its folders in one read of the folder.
    std::vector<std::string> read, folderBytes;
    if (!ReadVaultFolder(dir, &read, &folderBytes))
        return false;
    std::vector<wxString> found;
    found.reserve(read.size());
    for (const std::string& name : read) {
        const wxString text = FromStrictUtf8(name.data(), name.size());
        if (IsVaultFileName(text))
            found.push_back(text);
    }
    std::vector<wxString> folders;
    for (const std::string& folder : folderBytes)
        if (StrictUtf8(folder.data(), folder.size()))
            folders.push_back(FromStrictUtf8(folder));
    if (!folders.empty()) {
        const BatchFiles below = FilesToDecrypt(TrimDir(dir), folders);
        found.insert(found.end(), below.names.begin(), below.names.end());
    }
    // By code point, which is the order of the paths' UTF-8 bytes.
    std::sort(found.begin(), found.end());
    for (wxString& path : found)
        paths->push_back(std::move(path));
    return true;
}

BatchResult EncryptBatch(Vault& vault, const std::vector<wxString>& paths, const KeyRecord& key, bool replaceAll,
                         BatchFront& front, const std::vector<wxString>& registered)
{
    return EncryptBatch(vault, FilesToEncrypt(paths, VaultFolders{vault.Dir(), registered}), key, replaceAll, front);
}

BatchResult EncryptBatch(Vault& vault, const BatchFiles& files, const KeyRecord& key, bool replaceAll,
                         BatchFront& front)
{
    Tally tally(front);
    if (ReportRefused(files, tally))
        return tally.result;
    const size_t total = files.sources.size() + tally.started;
    RemoveStaleTemps(vault.Dir());
    EncryptPolicy policy(vault, files, key, replaceAll, front, tally);
    // Many files are flushed to disk together; one alone by itself.
    if (files.sources.size() > 1)
        vault.BeginBatch();
    MakeEmptyFolders(files, [&](const wxString& folder) { return vault.MakeFolder(folder); }, tally);
    front.Begin(policy.Title(), policy.Range());
    Runner<EncryptPolicy>(policy, front, tally, files.sources.size()).Run();
    return tally.Finish(total);
}

BatchResult DecryptBatch(const std::vector<wxString>& sources, const wxString& outDir, OutputLimits limits,
                         bool replaceAll, const KeyLookup& lookup, BatchFront& front)
{
    BatchFiles files;
    for (const wxString& source : sources)
        AddOwn(files, source);
    return DecryptBatch(files, outDir, std::move(limits), replaceAll, lookup, front);
}

BatchResult DecryptBatch(const BatchFiles& files, const wxString& outDir, OutputLimits limits, bool replaceAll,
                         const KeyLookup& lookup, BatchFront& front)
{
    Tally tally(front);
    tally.result.encrypting = false;
    if (ReportRefused(files, tally))
        return tally.result;
    const size_t total = files.sources.size() + tally.started;
    if (!limits.Named().empty())
        RemoveStaleTemps(limits.Named());
    DecryptPolicy policy(files, outDir, limits, replaceAll, lookup, front, tally);
    // The folder's own refusal and question hold for every file: made once.
    if (files.sources.size() > 1 || !files.emptyFolders.empty()) {
        const Outcome folder = limits.CheckFolder(outDir);
        if (folder.status == Status::SyncedOutput) {
            const Reply reply = policy.AskSynced(folder);
            if (reply == Reply::Refused)
                tally.result.refusal = folder;
            else if (reply == Reply::No || reply == Reply::NoToAll)
                tally.result.refusal = Describe(Status::Cancelled);
        } else {
            tally.result.refusal = folder;
        }
        if (!tally.result.refusal.ok())
            return tally.result;
    }
    const mode_t mask = CreationMask();
    MakeEmptyFolders(files,
                     [&](const wxString& folder) {
                         if (!IsVaultPath(folder) || !MakeFoldersBelow(outDir, folder + "/.", 0777 & ~mask))
                             return Describe(Status::CreateDirFailed, TrimDir(outDir) + "/" + folder, SysText(errno));
                         return Outcome();
                     },
                     tally);
    front.Begin(Title(Label::BatchDecrypting), policy.Measure());
    Runner<DecryptPolicy>(policy, front, tally, files.sources.size()).Run();
    return tally.Finish(total);
}

size_t VerifyBatch(const wxString& dir, const std::vector<wxString>& sources, const KeyLookup& lookup,
                   const std::function<void(size_t, const Verdict&)>& each, BatchFront* front)
{
    RemoveStaleTemps(dir);
    // And from the vault's folders that hold the files checked.
    std::set<wxString> folders;
    const wxString top = TrimDir(dir);
    for (const wxString& source : sources) {
        const wxString folder = ParentDir(source);
        if (folder != top && folder.StartsWith(top + "/") && folders.insert(folder).second)
            RemoveStaleTemps(folder);
    }
    QuietFront quiet;
    BatchFront& shown = front ? *front : quiet;
    VerifyPolicy policy(sources, lookup, each, front != nullptr);
    shown.Begin(Title(Label::BatchChecking), policy.Measure());
    Tally tally(shown);
    Runner<VerifyPolicy>(policy, shown, tally, sources.size()).Run();
    return policy.Checked();
}

} // namespace fx
