// SPDX-License-Identifier: Apache-2.0
// A vault: a folder of vault files and its index.  Every refusal before
// encrypting into a vault or decrypting out of one is made here, once, for
// both front ends; the operations return an Outcome worded in Outcome.h.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <wx/string.h>

#include "core/vault/OutputLimits.h"
#include "core/vault/Outcome.h"
#include "core/vault/VaultFile.h"
#include "core/vault/VaultIndex.h"
#include "core/vault/VaultListing.h"

namespace fx {

// True when `dir` is one of `folders` or lies below one, by the identity of
// the real folders (device and inode), whatever links lead there.
bool AtOrBelow(const wxString& dir, const std::vector<wxString>& folders);

// Removes stale temporaries from `dir` and lists its vault files with their
// keys (see VaultListing.h); false with errno set when the folder cannot be
// read.
[[nodiscard]] bool OpenVault(const wxString& dir, const VaultIndex& index, const std::vector<KeyRecord>& keys,
                             FileListing* files);

// True for a path of a file or folder in a vault as the vault takes it:
// relative ("Photos/2024/a.jpg"), every segment UTF-8, none empty, "." or
// "..".  A bare name is a path too.
[[nodiscard]] bool IsVaultPath(const wxString& path);

// Makes the folders of `path` (relative, see IsVaultPath) below `top`, each
// missing one with `mode`, never through a link: an existing segment that
// is not a folder fails with ENOTDIR (a link: ELOOP).  False with errno set.
[[nodiscard]] bool MakeFoldersBelow(const wxString& top, const wxString& path, mode_t mode);

// Reading out of a vault needs no vault object: these functions keep nothing
// between calls.
//
// The refusals and questions before decrypting the vault file `source` into
// `outDir`, in this order: not a vault file, the file's own vault, a folder
// the limits refuse (IntoVault) or ask about (SyncedOutput), an existing
// target unless `replace` (TargetExists).  `as`: the target's path below
// outDir ("Photos/2024/a.jpg", see IsVaultPath); empty for the file's name.
// `known`, for a batch: folders below outDir already checked and made for
// files before, which are not checked again.
[[nodiscard]] Outcome CheckExtract(const wxString& source, const wxString& outDir, const OutputLimits& limits,
                                   bool replace, const wxString& as = wxString(),
                                   const std::set<wxString>* known = nullptr);
// Checks (a question not yet agreed to refuses), removes stale temporaries
// from outDir (see TempFiles.h), then decrypts to outDir + "/" + the vault
// file's name; an existing file there (never followed when it is a link) is
// replaced with its mode and owner kept.  Without `replace`, a file of that
// name that appears while decrypting is kept (TargetExists).
[[nodiscard]] Outcome Extract(const wxString& source, const wxString& outDir, const OutputLimits& limits, bool replace,
                              const KeyLookup& lookup, ProgressObserver* progress, const wxString& as = wxString());
// Checks the vault file `source` without writing anything.
[[nodiscard]] VaultResult Verify(const wxString& source, const KeyLookup& lookup, ProgressObserver* progress = nullptr,
                                 const EngineOptions& options = {});

// Extract in three steps, for a batch that decrypts on another thread:
// Prepare checks and removes stale temporaries (Ok: the job is ready to
// run), Run decrypts and touches nothing but the job, so it may run on any
// thread (the output is in place when it succeeds), Finish words the
// result.  A job moves; it is never copied.
class ExtractJob {
public:
    ExtractJob() = default;
    ExtractJob(ExtractJob&&) = default;
    ExtractJob& operator=(ExtractJob&&) = default;
    ExtractJob(const ExtractJob&) = delete;
    ExtractJob& operator=(const ExtractJob&) = delete;

    // `as`: as CheckExtract's; the target's folders below outDir are made
    // here (never through a link).  `cleaned`, for a batch: the folders
    // already rid of stale temporaries, each only once.
    [[nodiscard]] Outcome Prepare(const wxString& source, const wxString& outDir, const OutputLimits& limits,
                                  bool replace, const wxString& as = wxString(),
                                  std::set<wxString>* cleaned = nullptr);
    void Run(const KeyLookup& lookup, ProgressObserver* progress, const EngineOptions& options = {});
    // Instead of Run, once the batch stopped: the file counts as cancelled.
    void Cancel() { result_.status = VaultStatus::Cancelled; }
    Outcome Finish() const;

    const wxString& Source() const { return source_; }
    const wxString& Target() const { return target_; }
    bool Replacing() const { return replacing_; }   // the target is a regular file it replaces
    bool Succeeded() const { return result_.ok(); }

private:
    wxString source_, target_, outDir_, targetDir_;
    bool replace_ = false;
    bool replacing_ = false;
    struct stat old_ {};
    VaultResult result_;
};

// The writer of a vault: it adds files to the folder in `dir`, replaces
// them, removes them, notes their entries in the index and, for a batch,
// commits many outputs at once on a flush thread of its own.
class Vault {
public:
    // A writer into the vault in `dir` with its index (`index` may be null;
    // no entries are then recorded).  An empty `dir` means no vault is open.
    Vault(const wxString& dir, VaultIndex* index);
    ~Vault();  // outputs of a batch still uncommitted are removed
    Vault(const Vault&) = delete;
    Vault& operator=(const Vault&) = delete;

    bool IsOpen() const { return !dir_.empty(); }
    const wxString& Dir() const { return dir_; }
    wxString PathOf(const wxString& name) const { return dir_ + "/" + name; }
    // What CheckAdd found of a source and of the vault's entry of its name,
    // for the Holds and PrepareAdd that follow at once: neither is looked at
    // again.  A caller that waits in between (a question) drops it.
    struct AddLook {
        Fd source;                 // opened without blocking; a regular file once the checks passed
        struct stat st {};         // the source's
        bool looked = false;       // the vault's entry below was looked up
        bool taken = false;        // the vault holds an entry of the source's name
        struct stat entry {};      // its own (a link is not followed)
    };

    // A name of the vault is a path when the file is in a folder of the
    // vault ("Photos/2024/a.jpg"): `as` below names it; empty, the source's
    // own name.  Its folders are made when the file is prepared, with the
    // vault folder's own mode.
    //
    // True when the vault holds an entry of that name (a file or a link), or
    // an uncommitted one of the batch.  `look`: what CheckAdd just found.
    bool Holds(const wxString& name, const AddLook* look = nullptr) const;

    // The refusals before encrypting `source` with the key `keyName`, in the
    // order the user meets them; Ok when it may be encrypted.  `look`, when
    // given, receives what was found.
    [[nodiscard]] Outcome CheckAdd(const wxString& source, const wxString& keyName, AddLook* look = nullptr,
                                   const wxString& as = wxString()) const;
    // Encrypts `source` into the vault under its own name.  An existing vault
    // file of that name is replaced only when `replace` is set (it keeps its
    // mode and, where permitted, its owner); otherwise VaultHolds, also when
    // another writer adds that name while this one encrypts.  Outside a
    // batch the file is on disk and its entry noted before this returns.
    Outcome Add(const wxString& source, const KeyRecord* key, ProgressObserver* progress, bool replace);

    // Add in three steps, for a batch that runs the encryption itself on
    // another thread: PrepareAdd makes Add's checks and notes what the file
    // replaces (Ok: the job is ready to run); the job's Run does the
    // engine's work and touches nothing but the job, so it may run on any
    // thread; FinishAdd, back on the writer's thread, hands the output over
    // as Add does and says how it went.  A job owns its source's descriptor
    // and its unnamed output; it moves, is never copied, and dropped before
    // FinishAdd it leaves nothing.
    class AddJob {
    public:
        AddJob() = default;
        AddJob(AddJob&&) = default;
        AddJob& operator=(AddJob&&) = default;
        AddJob(const AddJob&) = delete;
        AddJob& operator=(const AddJob&) = delete;

        void Run(ProgressObserver* progress, const EngineOptions& options = {});
        // Instead of Run, once the batch stopped: the file counts as cancelled.
        void Cancel() { result_.status = VaultStatus::Cancelled; }
        const wxString& Name() const { return name_; }

    private:
        friend class Vault;
        wxString source_, name_, destination_;
        KeyRecord key_;            // a copy of the job's own
        bool replace_ = false;     // consent to replace
        bool replacing_ = false;   // old_ is the regular file it replaces
        struct stat old_ {};
        EncryptHints hints_;
        PendingOutput pending_;
        VaultResult result_;
    };
    // `look`: what CheckAdd just found of `source` (its source is taken).
    [[nodiscard]] Outcome PrepareAdd(const wxString& source, const KeyRecord& key, bool replace, AddJob* job,
                                     AddLook* look = nullptr, const wxString& as = wxString());
    // Makes the folder `path` of the vault (and those it lies in), as a
    // folder of the tree that holds no file.
    [[nodiscard]] Outcome MakeFolder(const wxString& path);
    Outcome FinishAdd(AddJob& job);

    // A batch of many files: Add hands the outputs over uncommitted, and a
    // commit flushes them all at once (one syncfs), puts them in place,
    // flushes the folder and notes their entries.  StartCommit hands the
    // waiting outputs to a thread of their own for that, so that the batch
    // goes on while the disk works; nothing else is touched there.
    // FinishCommit waits for it, notes the entries and returns the files that
    // failed (VaultHolds for a new name that another writer took meanwhile).
    // One commit is under way at a time: StartCommit does nothing until the
    // one before is finished.  Commit finishes the one under way and commits
    // what waits, both at once.
    void BeginBatch();
    // Time to start a commit: many outputs wait, or the oldest has waited a
    // while; with a commit still under way, only when it is done or the
    // waiting outputs hold too many descriptors.
    bool CommitDue() const;
    void StartCommit();
    bool Committing() const { return flush_ != nullptr; }
    bool CommitFlushed() const;   // the commit under way may be finished without waiting
    [[nodiscard]] std::vector<Outcome> FinishCommit();
    [[nodiscard]] std::vector<Outcome> Commit();

    // Removes a vault file and its entry: into the desktop's trash, or for
    // good.  A file system without a trash gives TrashUnavailable, and the
    // file stays where it is.  `name` may be a path (see IsVaultPath; any
    // other is refused as NotVaultFile); the folders it leaves empty go too.
    enum class Removal { Trash, ForGood };
    Outcome Remove(const wxString& name, Removal how = Removal::ForGood);

private:
    struct Pending {
        std::unique_ptr<AtomicOutput> output;
        wxString name, keyName, source, destination;
    };

    wxString dir_;
    std::string osDir_;   // dir_ as the system takes it
    VaultIndex* index_;
    struct Flush;

    bool batching_ = false;
    size_t batchMost_ = 0;        // the most outputs that may wait
    unsigned creationMask_ = 0;   // the process's, read when the batch began
    std::vector<Pending> batch_;
    std::unique_ptr<Flush> flush_;       // the commit under way
    std::vector<wxString> flushing_;     // its files' names
    std::chrono::steady_clock::time_point batchStart_;
    std::set<wxString> cleaned_;   // folders of the vault made and rid of stale temporaries by this writer
};

} // namespace fx
