// SPDX-License-Identifier: Apache-2.0
// Many files at once, run the same way for both front ends: encrypting a
// list of files into a vault, decrypting a list of vault files into one
// folder, and checking vault files (VerifyBatch, at the end).  The runner
// checks each file, asks the front end's questions (replace; the synced
// folder), does the work, commits the vault's outputs when due and at the
// end, collects what failed and stops on a cancel, keeping what was
// finished.  The front end supplies the answers, the
// progress and the cancel (BatchFront) and shows the result.
//
// A batch of one file runs like the single operation: no commit of its own
// (the file is in place when it is done), and its checks in the file's own
// order.
//
// Big files run side by side on worker threads, as many at once as there
// are processors; small ones run in their turn on the caller's thread.  All
// else stays on the caller's thread and in the files' order: the questions,
// every call to the front end and its progress observer, the vault's
// bookkeeping and commits.  A file's result is reported only after those of
// the files before it, and a cancel cuts the file in its turn: what was
// reported before it is kept, nothing remains of the files after it.  The
// three batches are one runner (BatchRunner.h) with a policy each; its
// workers never wait on the caller's thread, which polls their progress.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "core/vault/FolderTree.h"
#include "core/vault/Outcome.h"
#include "core/vault/OutputLimits.h"
#include "core/vault/Vault.h"

namespace fx {

// The answers to a question of a batch.  Refused: the front end does not
// ask (ferroxctl); the question's sentence then counts as the file's failure.
enum class Reply { Yes, No, YesToAll, NoToAll, Refused };

// One file of a batch, as the front end shows it.
struct BatchStep {
    wxString title;   // the batch's: "Encrypting" or "Decrypting"
    wxString line;    // "Encrypting 3 of 7: name"
    wxString name;    // the file's name
    uint64_t size;    // its bytes
};

class BatchFront {
public:
    virtual ~BatchFront() = default;
    // Once, before the first file: the batch's title and range (one step per
    // file plus the bytes of every file).
    virtual void Begin(const wxString& title, uint64_t range) = 0;
    // Before each file.  False stops the batch (a cancel).
    [[nodiscard]] virtual bool StartFile(const BatchStep& step) = 0;
    // Where the engine reports the file's progress and asks about a cancel.
    virtual ProgressObserver* Progress() = 0;
    virtual void FinishFile() = 0;
    // After the last file and the last commit.
    virtual void End() = 0;
    // A question (its row says which answer is the default).  `toAll`: the
    // replace question, which offers "Yes to all" and "No to all" too.
    [[nodiscard]] virtual Reply Ask(const Outcome& question, bool toAll) = 0;
    // A file is done (an encrypted one once it is committed).
    virtual void Done(const wxString& name) { (void)name; }
    // A file failed or was refused; it is in the result too.
    virtual void Failed(const BatchFailure& failure) { (void)failure; }
};

struct [[nodiscard]] BatchResult {
    bool encrypting = true;
    size_t done = 0;
    size_t skipped = 0;      // the user kept the existing file
    size_t notStarted = 0;   // after a cancel
    std::vector<BatchFailure> failed;
    // Not Ok when the batch as a whole was refused before any file (the
    // output folder); Cancelled when the user declined its question.
    Outcome refusal;
    // What the walks over folders left out, a line each; `faultyLeftOut` of
    // them should have been encrypted (see DescribeBatch).
    std::vector<wxString> leftOut;
    size_t faultyLeftOut = 0;
    bool stopped = false;    // cancelled
    // The file a cancel stopped in the middle ("interrupted: ... was not
    // written"); Ok when the cancel came between files.
    Outcome cut;

    // The box that ends the batch (see DescribeBatch).
    Outcome Summary() const;
};

// The files of a batch: each source with the name it has at the other end
// (a path in the vault, "Photos/2024/a.jpg", or below the output folder),
// the folders of a tree that hold no file (made at the other end too), what
// the walks over folders left out, and the folders refused as a whole.
struct [[nodiscard]] BatchFiles {
    std::vector<wxString> sources;
    std::vector<wxString> names;          // one per source
    std::vector<wxString> emptyFolders;   // paths, as the names
    std::vector<wxString> leftOut;        // a line each (TreeSkipped::Text)
    size_t faulty = 0;                    // of those: names not UTF-8, folders that cannot be read
    std::vector<BatchFailure> refused;    // FolderRefused, the folder as its name
};

// The files to encrypt for the paths a user gave: a file as itself under
// its own name, a folder as every file below it by its path from the
// folder's parent (see WalkFolder), in the order given, each folder's files
// sorted by path.
[[nodiscard]] BatchFiles FilesToEncrypt(const std::vector<wxString>& paths, const VaultFolders& vaults);
// The vault files at the paths `vaultPaths` of the vault in `vaultDir`: a
// file by its path, a folder of the vault as every vault file below it (no
// link followed, temporaries left out) and its empty folders, each named
// by its path in the vault, which it gets below the output folder.  A path
// that is absolute or holds ".." is refused (NotVaultFile).
[[nodiscard]] BatchFiles FilesToDecrypt(const wxString& vaultDir, const std::vector<wxString>& vaultPaths);
// Every vault file of the vault in `dir`, by its path in the vault (those
// in its folders too, no link followed), sorted by path; false with errno
// set when the vault folder cannot be read.
[[nodiscard]] bool VaultTreeFiles(const wxString& dir, std::vector<wxString>* paths);

// Encrypts `paths` with `key` into `vault`, each under its own name, after
// removing stale temporaries from the vault's folder.  `replaceAll`: every
// vault file of the same name is replaced unasked (else the replace question
// is asked).  The index's entries are noted at each commit; saving the
// index at the end is the caller's.
// A folder among `paths` is encrypted file by file into the vault with its
// paths (FilesToEncrypt; `registered`: the registered vaults' folders, which
// it must keep out of).
BatchResult EncryptBatch(Vault& vault, const std::vector<wxString>& paths, const KeyRecord& key, bool replaceAll,
                         BatchFront& front, const std::vector<wxString>& registered = {});
// The same for files already gathered: each under its name (a path makes
// the vault's folders as needed, with the vault folder's mode), the empty
// folders made too, the refused folders and what was left out reported.
BatchResult EncryptBatch(Vault& vault, const BatchFiles& files, const KeyRecord& key, bool replaceAll,
                         BatchFront& front);

// Decrypts the vault files `sources` into `outDir`, after removing stale
// temporaries from the vault the limits name.  With more than one file the
// folder is checked once first: a vault folder refuses the batch, the synced
// folder is asked about once.  `replaceAll`: existing files are replaced
// unasked.
BatchResult DecryptBatch(const std::vector<wxString>& sources, const wxString& outDir, OutputLimits limits,
                         bool replaceAll, const KeyLookup& lookup, BatchFront& front);
// The same for files gathered with their names (FilesToDecrypt): each file
// to outDir + "/" + its name, its folders made as needed (never through a
// link), and the empty folders made too.
BatchResult DecryptBatch(const BatchFiles& files, const wxString& outDir, OutputLimits limits, bool replaceAll,
                         const KeyLookup& lookup, BatchFront& front);

// The verdict on a vault file a check verifies: the state's word (VerifyOk,
// VerifyKeyMissing with the key name the file needs, VerifyWrongKey naming
// the key it does not open with, VerifyDamaged for an altered header,
// VerifyShort, VerifyMissing or VerifyError) worded as ferroxctl's row,
// for an error why, and the engine's result for a tally (CheckTally::Add).
// A missing file's result is OpenSource with the system's reason, a file
// that is no vault file's NotRegular.
struct Verdict {
    Label word = Label::VerifyError;
    wxString state;   // the word as ferroxctl's row shows it
    Outcome why;
    VaultResult result;
    bool ok() const { return word == Label::VerifyOk; }
};

// Checks each of the vault files `sources` without writing anything, after
// removing stale temporaries from the vault folder `dir`; `each` gets the
// number of the file in `sources` and its verdict, in order.  Returns how
// many files `each` got: all of them, or after a cancel those before the
// file it stopped in (the rest count as not started).
//
// Big files are checked side by side on worker threads, as in the other
// batches; `each` and every call to `front` stay on the caller's thread, in
// the files' order.  `lookup` is called on the workers as well, one call at
// a time (the batch serialises its calls), and each file is checked with
// copies of the records it returns, made during that call.  So it and its
// records must not change while the batch runs: a lookup over a const
// snapshot of the keys is safe.
//
// `front`, when given, sees the batch as the other batches show it: Begin
// with the title "Checking" and a range of one step per file plus every
// file's bytes, StartFile with the line CheckLine(number, total, name) before
// each file (false cancels), the file's progress through its observer (whose
// Cancelled() cancels too), FinishFile, and End.  Its Ask is never called.
[[nodiscard]] size_t VerifyBatch(const wxString& dir, const std::vector<wxString>& sources, const KeyLookup& lookup,
                                 const std::function<void(size_t, const Verdict&)>& each, BatchFront* front = nullptr);

} // namespace fx
