// SPDX-License-Identifier: Apache-2.0
#include "core/vault/Vault.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/io/TempFiles.h"
#include "core/io/Trash.h"
#include "core/vault/SyncConflicts.h"

namespace fx {

namespace {

// Batches are committed when this many outputs wait (each holds a descriptor)
// or when the oldest waited this long.  While the commit before is still
// under way, the next waits for it, up to kBatchMost outputs (fewer when the
// process may open fewer than four times as many descriptors).
constexpr size_t kBatchFiles = 128;
constexpr size_t kBatchMost = 1024;
constexpr auto kBatchAge = std::chrono::seconds(1);

size_t BatchMost()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kBatchMost;
    return std::max(kBatchFiles, std::min<size_t>(kBatchMost, static_cast<size_t>(limit.rlim_cur / 4)));
}

bool StatOf(const wxString& path, struct stat* st)
{
    return !path.empty() && ::stat(OsPath(path).c_str(), st) == 0;
}

bool Same(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name a file has in the vault: the path it was given, else its own.
wxString NameIn(const wxString& source, const wxString& as)
{
    return as.empty() ? BaseName(source) : as;
}

// The folders from `path`'s own folder up to `top`, innermost first ("a/b/c"
// gives top/a/b and top/a); none for a bare name.
std::vector<std::string> FoldersOf(const std::string& top, const std::string& path)
{
    std::vector<std::string> folders;
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1))
        folders.push_back(top + "/" + path.substr(0, slash));
    return folders;
}

// Flushes the folders below `top` that hold `path`, and `top` itself: the
// names of the file and of folders made for it are then on disk.
void SyncFoldersOf(const std::string& top, const std::string& path)
{
    for (const std::string& folder : FoldersOf(top, path))
        SyncFolder(wxString::FromUTF8(folder.c_str()));
    SyncFolder(wxString::FromUTF8(top.c_str()));
}

} // namespace

bool IsVaultPath(const wxString& path)
{
    if (path.empty() || path.StartsWith("/") || path.EndsWith("/"))
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const wxString segment = path.substr(start, slash == wxString::npos ? wxString::npos : slash - start);
        if (segment.empty() || segment == "." || segment == ".." || !ValidUtf8Name(segment))
            return false;
        if (slash == wxString::npos)
            return true;
        start = slash + 1;
    }
}

bool MakeFoldersBelow(const wxString& top, const wxString& path, mode_t mode)
{
    Fd at(::open(OsPath(top).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid())
        return false;
    const std::string bytes = OsPath(path);
    size_t start = 0;
    for (;;) {
        const size_t slash = bytes.find('/', start);
        if (slash == std::string::npos)
            return true;  // the last segment is the file's own name
        const std::string segment = bytes.substr(start, slash - start);
        start = slash + 1;
        if (segment.empty())
            continue;
        if (::mkdirat(at.get(), segment.c_str(), mode) == 0) {
            // The creation mask may have cut the mode; a file system
            // without modes keeps its own.
            if (::fchmodat(at.get(), segment.c_str(), mode, 0) != 0) {
            }
        } else if (errno != EEXIST) {
            return false;
        }
        Fd next(::openat(at.get(), segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return false;
        at = std::move(next);
    }
}

bool AtOrBelow(const wxString& dir, const std::vector<wxString>& folders)
{
    std::vector<struct stat> ids;
    for (const wxString& folder : folders) {
        struct stat st;
        if (StatOf(folder, &st) && S_ISDIR(st.st_mode))
            ids.push_back(st);
    }
    if (ids.empty())
        return false;
    // Walk up from the real folder, so that links cannot hide where it lies.
    wxString level = RealPath(dir);
    for (;;) {
        struct stat st;
        if (StatOf(level, &st))
            for (const struct stat& id : ids)
                if (Same(st, id))
                    return true;
        if (level == "/" || level.empty())
            return false;
        const wxString up = ParentDir(level);
        if (up == level)
            return false;
        level = up;
    }
}

Vault::Vault(const wxString& dir, VaultIndex* index)
    : dir_(dir.empty() ? dir : TrimDir(dir)), osDir_(OsPath(dir_)), index_(index)
{
}

// A commit under way on its own thread: the outputs are flushed and put in
// place there, and nothing else is touched.
struct Vault::Flush {
    std::string dir;
    std::vector<Pending> files;
    std::vector<VaultResult> results;
    std::atomic<bool> done{false};
    std::thread thread;

    void Run()
    {
        // One flush of the file system for all the files, then they get
        // their names, then the folder is flushed with the names.
        Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const bool synced = fd.valid() && ::syncfs(fd.get()) == 0;
        bool inFolders = false;  // some files are in folders of the vault
        for (Pending& p : files) {
            results.push_back(CommitPending(*p.output, synced));
            inFolders = inFolders || p.name.Find('/') != wxNOT_FOUND;
        }
        // The names in every folder they went to with one more flush of the
        // file system (one call, however many folders), else the folder's.
        if (fd.valid() && !(inFolders && synced && ::syncfs(fd.get()) == 0))
            ::fsync(fd.get());
        done.store(true);
    }
};

Vault::~Vault()
{
    // Waits for a commit under way; a batch that wants its failures
    // finishes the commit itself before the writer goes.
    (void)FinishCommit();
}

bool OpenVault(const wxString& dir, const VaultIndex& index, const std::vector<KeyRecord>& keys, FileListing* files)
{
    RemoveStaleTemps(dir);
    return ListVault(dir, index, keys, files);
}

void Vault::BeginBatch()
{
    batching_ = true;
    creationMask_ = CreationMask();
    batchMost_ = BatchMost();
}

bool Vault::Holds(const wxString& name, const AddLook* look) const
{
    for (const Pending& p : batch_)
        if (p.name == name)
            return true;
    // A file of the commit under way may not have its name yet.
    if (std::find(flushing_.begin(), flushing_.end(), name) != flushing_.end())
        return true;
    if (look && look->looked)
        return look->taken;
    struct stat st;
    return ::lstat(OsPath(PathOf(name)).c_str(), &st) == 0;
}

Outcome Vault::CheckAdd(const wxString& source, const wxString& keyName, AddLook* look, const wxString& as) const
{
    AddLook own;
    AddLook& l = look ? *look : own;
    l = AddLook();
    // The source is looked at once, through a descriptor.  Opening without
    // blocking keeps a pipe with no writer from hanging here; what cannot be
    // opened is looked at by its name.
    l.source = Fd(::open(OsPath(source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const bool opened = l.source.valid() && ::fstat(l.source.get(), &l.st) == 0;
    if (!opened)
        l.source.Reset();
    const bool seen = opened || StatOf(source, &l.st);
    if (seen && S_ISDIR(l.st.st_mode))
        return Describe(Status::Directory, source);
    if (keyName.empty())
        return Describe(Status::NeedKey);
    // Without a vault directory the destination would land in the file-system root.
    if (!IsOpen())
        return Describe(Status::NoVault);
    // Its files would not open again: a header names only a key it can hold.
    if (!KeyNameStorable(keyName))
        return Describe(Status::KeyNameUnfit, keyName);
    const wxString name = NameIn(source, as);
    const wxString ownName = BaseName(name);
    if (ownName == "vault.conf")
        return Describe(Status::VaultConf, source);
    // The vault's own files, also through a link or under another name.
    wxString real = opened ? RealPathOf(l.source.get()) : wxString();
    if (real.empty())
        real = RealPath(source);
    struct stat folder, vault;
    if (StatOf(ParentDir(real), &folder) && ::stat(osDir_.c_str(), &vault) == 0 && Same(folder, vault))
        return Describe(Status::InVault, source);
    const std::string entryPath = OsPath(PathOf(name));
    l.looked = true;
    l.taken = ::lstat(entryPath.c_str(), &l.entry) == 0;
    if (l.taken && seen) {
        struct stat entry = l.entry;
        const bool there = !S_ISLNK(entry.st_mode) || ::stat(entryPath.c_str(), &entry) == 0;
        if (there && Same(entry, l.st))
            return Describe(Status::InVault, source);
    }
    // Only regular files: a device or pipe would never end.
    if (opened && !S_ISREG(l.st.st_mode))
        return Describe(Status::NotRegular, source);
    // Any name the file system keeps but those the vault's own files take:
    // copies of its index and temporaries.  A name the index cannot hold
    // goes without an entry.
    if (!IsVaultPath(name))
        return Describe(Status::BadName, source);
    if (IsIndexConflictCopy(ownName) || IsTemporaryName(OsPath(ownName)))
        return Describe(Status::ReservedName, source);
    return Outcome();
}

Outcome Vault::Add(const wxString& source, const KeyRecord* key, ProgressObserver* progress, bool replace)
{
    AddJob job;
    const Outcome refusal = PrepareAdd(source, key ? *key : KeyRecord(), replace, &job);
    if (!refusal.ok())
        return refusal;
    if (key)
        job.Run(progress);
    else
        job.result_.status = VaultStatus::NoKey;
    return FinishAdd(job);
}

Outcome Vault::PrepareAdd(const wxString& source, const KeyRecord& key, bool replace, AddJob* job, AddLook* look,
                          const wxString& as)
{
    const wxString name = NameIn(source, as);
    if (!replace && Holds(name, look))
        return Describe(Status::VaultHolds, name);
    // The folders of a file in a folder, before its output is made there.
    // Once a folder in a batch: the files of a tree come folder by folder.
    if (name.Find('/') != wxNOT_FOUND && cleaned_.insert(ParentDir(name)).second) {
        const Outcome made = MakeFolder(ParentDir(name));
        if (!made.ok()) {
            cleaned_.erase(ParentDir(name));
            return made;
        }
        // What a writer killed there left.
        RemoveStaleTemps(PathOf(ParentDir(name)));
    }
    // The same name twice in one batch: the earlier output gives way.
    for (auto it = batch_.begin(); it != batch_.end(); ++it)
        if (it->name == name) {
            batch_.erase(it);
            break;
        }
    *job = AddJob();
    job->source_ = source;
    job->name_ = name;
    job->destination_ = PathOf(name);
    job->key_ = key;
    job->replace_ = replace;
    if (look && look->looked) {
        job->old_ = look->entry;
        job->replacing_ = look->taken && S_ISREG(job->old_.st_mode);
        job->hints_.destinationFree = !look->taken;
    } else {
        job->replacing_ = ::lstat(OsPath(job->destination_).c_str(), &job->old_) == 0 && S_ISREG(job->old_.st_mode);
    }
    if (look && look->source.valid()) {
        job->hints_.source = std::move(look->source);
        job->hints_.size = static_cast<uint64_t>(look->st.st_size);
    }
    if (batching_)
        job->hints_.creationMask = static_cast<int>(creationMask_);
    return Outcome();
}

void Vault::AddJob::Run(ProgressObserver* progress, const EngineOptions& options)
{
    // Without consent to replace, a file of that name that another writer
    // puts in place meanwhile is kept and this one dropped.
    result_ = EncryptFile(
        EncryptRequest{source_, destination_, &key_, progress, &pending_, replacing_ ? &old_ : nullptr, replace_, &hints_},
        options);
}

Outcome Vault::FinishAdd(AddJob& job)
{
    if (!job.result_.ok())
        return DescribeEncrypt(job.result_, job.source_, job.destination_);
    if (batching_) {
        if (batch_.empty())
            batchStart_ = std::chrono::steady_clock::now();
        batch_.push_back({std::move(job.pending_.output), job.name_, job.key_.name, job.source_, job.destination_});
        return Outcome();
    }
    const VaultResult c = CommitPending(*job.pending_.output);
    if (!c.ok())
        return DescribeEncrypt(c, job.source_, job.destination_);
    SyncFoldersOf(osDir_, OsPath(job.name_));
    if (index_) {
        index_->Note(job.name_, job.key_.name);
        // A failed save logs it and keeps the entry for the next one.
        (void)index_->SaveIfDue();
    }
    return Outcome();
}

bool Vault::CommitDue() const
{
    if (batch_.empty()
        || (batch_.size() < kBatchFiles && std::chrono::steady_clock::now() - batchStart_ < kBatchAge))
        return false;
    return !flush_ || flush_->done.load() || batch_.size() >= batchMost_;
}

bool Vault::CommitFlushed() const
{
    return flush_ && flush_->done.load();
}

void Vault::StartCommit()
{
    if (flush_ || batch_.empty())
        return;
    flush_ = std::make_unique<Flush>();
    flush_->dir = osDir_;
    flush_->files = std::move(batch_);
    batch_.clear();
    for (const Pending& p : flush_->files)
        flushing_.push_back(p.name);
    try {
        flush_->thread = std::thread([flush = flush_.get()]() { flush->Run(); });
    } catch (const std::system_error&) {
        // No thread could be started: the commit is made here.
        flush_->Run();
    }
}

std::vector<Outcome> Vault::FinishCommit()
{
    std::vector<Outcome> failed;
    if (!flush_)
        return failed;
    if (flush_->thread.joinable())
        flush_->thread.join();
    const std::unique_ptr<Flush> flush = std::move(flush_);
    flushing_.clear();
    std::vector<const Pending*> done;
    for (size_t i = 0; i < flush->files.size(); ++i) {
        const Pending& p = flush->files[i];
        if (flush->results[i].ok())
            done.push_back(&p);
        else
            failed.push_back(DescribeEncrypt(flush->results[i], p.source, p.destination));
    }
    if (index_) {
        for (const Pending* p : done)
            index_->Note(p->name, p->keyName);
        // At most once a second; the batch's owner saves at its end.  A
        // failed save logs it and keeps the entries for the next one.
        (void)index_->SaveIfDue();
    }
    return failed;
}

std::vector<Outcome> Vault::Commit()
{
    std::vector<Outcome> failed = FinishCommit();
    StartCommit();
    for (Outcome& o : FinishCommit())
        failed.push_back(std::move(o));
    return failed;
}

Outcome Vault::MakeFolder(const wxString& path)
{
    struct stat own;
    const mode_t mode = ::stat(osDir_.c_str(), &own) == 0 ? (own.st_mode & 07777) : 0700;
    // The segments' own names: the last one too.
    if (!IsVaultPath(path) || !MakeFoldersBelow(dir_, path + "/.", mode))
        return Describe(Status::CreateDirFailed, PathOf(path), SysText(IsVaultPath(path) ? errno : EINVAL));
    return Outcome();
}

Outcome Vault::Remove(const wxString& name, Removal how)
{
    if (!IsVaultPath(name) || name == "vault.conf")
        return Describe(Status::NotVaultFile, PathOf(name));
    if (how == Removal::Trash) {
        wxString reason;
        switch (MoveToTrash(PathOf(name), &reason)) {
        case TrashStatus::Trashed: break;
        case TrashStatus::Unavailable: return Describe(Status::TrashUnavailable, PathOf(name));
        case TrashStatus::Failed: return Describe(Status::DeleteFailed, PathOf(name), reason);
        }
    } else if (::unlink(OsPath(PathOf(name)).c_str()) != 0) {
        return Describe(Status::DeleteFailed, PathOf(name), SysText(errno));
    }
    if (index_)
        index_->Forget(name);
    // The folders it leaves empty, innermost first; a folder that holds
    // anything stays.
    for (const std::string& folder : FoldersOf(osDir_, OsPath(name)))
        if (::rmdir(folder.c_str()) != 0)
            break;
    return Outcome();
}

Outcome CheckExtract(const wxString& source, const wxString& outDir, const OutputLimits& limits, bool replace,
                     const wxString& as, const std::set<wxString>* known)
{
    const wxString name = BaseName(source);
    if (IsDirectory(source) || name == "vault.conf" || (!as.empty() && !IsVaultPath(as)))
        return Describe(Status::NotVaultFile, source);
    const wxString target = TrimDir(outDir) + "/" + NameIn(source, as);
    // The vault the file really lies in, whatever link named it.
    const wxString sourceDir = ParentDir(RealPath(source));
    if (SameFile(outDir, sourceDir) || SameFile(ParentDir(target), sourceDir))
        return Describe(Status::OwnVault, source);
    // A second name of the vault file itself (a hard link) in the output folder.
    if (SameFile(target, source))
        return Describe(Status::OwnVault, source);
    const Outcome folder = limits.CheckFolder(outDir);
    if (!folder.ok())
        return folder;
    // A file in a folder: the deepest of its folders there is yet, which may
    // be a vault's (the folders made below it are below it too).
    if (!as.empty() && as.Find('/') != wxNOT_FOUND && !(known && known->count(ParentDir(target)))) {
        wxString deepest = ParentDir(target);
        while (deepest.length() > TrimDir(outDir).length() && !IsDirectory(deepest))
            deepest = ParentDir(deepest);
        if (deepest.length() > TrimDir(outDir).length()) {
            const Outcome inner = limits.CheckFolder(deepest);
            if (!inner.ok())
                return inner;
        }
    }
    struct stat st;
    if (!replace && ::lstat(OsPath(target).c_str(), &st) == 0)
        return Describe(Status::TargetExists, target);
    return Outcome();
}

Outcome Extract(const wxString& source, const wxString& outDir, const OutputLimits& limits, bool replace,
                const KeyLookup& lookup, ProgressObserver* progress, const wxString& as)
{
    ExtractJob job;
    const Outcome refusal = job.Prepare(source, outDir, limits, replace, as);
    if (!refusal.ok())
        return refusal;
    job.Run(lookup, progress);
    return job.Finish();
}

Outcome ExtractJob::Prepare(const wxString& source, const wxString& outDir, const OutputLimits& limits, bool replace,
                            const wxString& as, std::set<wxString>* cleaned)
{
    *this = ExtractJob();
    Outcome refusal = CheckExtract(source, outDir, limits, replace, as, cleaned);
    if (!refusal.ok())
        return refusal;
    target_ = TrimDir(outDir) + "/" + NameIn(source, as);
    targetDir_ = ParentDir(target_);
    // A file in a folder: its folders below outDir, as a new folder is made.
    if (!as.empty() && as.Find('/') != wxNOT_FOUND && !(cleaned && cleaned->count(targetDir_))) {
        const mode_t mask = CreationMask();
        if (!MakeFoldersBelow(outDir, as, 0777 & ~mask))
            return Describe(Status::CreateDirFailed, targetDir_, SysText(errno));
    }
    // Plaintext that a decrypt killed before it finished may have left here
    // under a temporary's name.
    if (!cleaned || cleaned->insert(targetDir_).second)
        RemoveStaleTemps(targetDir_);
    source_ = source;
    outDir_ = outDir;
    replace_ = replace;
    replacing_ = ::lstat(OsPath(target_).c_str(), &old_) == 0 && S_ISREG(old_.st_mode);
    return Outcome();
}

void ExtractJob::Run(const KeyLookup& lookup, ProgressObserver* progress, const EngineOptions& options)
{
    result_ = DecryptFile(DecryptRequest{source_, target_, lookup, progress, replacing_ ? &old_ : nullptr, replace_},
                          options);
    if (result_.ok())
        SyncFolder(targetDir_);
}

Outcome ExtractJob::Finish() const
{
    return result_.ok() ? Outcome() : DescribeDecrypt(result_, source_, target_);
}

VaultResult Verify(const wxString& source, const KeyLookup& lookup, ProgressObserver* progress,
                   const EngineOptions& options)
{
    return VerifyFile(source, lookup, progress, options);
}

} // namespace fx
