// SPDX-License-Identifier: Apache-2.0
// What the vault operations report, worded once for both front ends.  Each
// outcome has at most a message box (caption and sentence), a log line, and
// the file it concerns; the window shows the box and the log line, ferroxctl
// prints the sentence (or the log line when there is no sentence) with the
// file and the system's detail added where the text lacks them.  A failure
// shows one of the two, never both, and its sentence ends with the system's
// reason when there is one.  Names in the texts show control characters as
// escapes ("\n", a backslash doubled; see PrintableName).  Every text comes
// translated.  The words that are no outcome (pickers, progress lines,
// buttons, the status line, ferroxctl's verdicts) are in Labels.h.
#pragma once

#include <utility>
#include <vector>

#include <wx/string.h>

#include "core/vault/Labels.h"
#include "core/vault/VaultFile.h"

namespace fx {

// What an operation came to, or what it refused: one value per meaning.
enum class Status {
    Ok,
    Cancelled,      // the user or an interrupt stopped it; the window shows nothing
    // Refusals, made before anything is written.
    NoVault,        // no vault is open
    Directory,      // the source is a folder
    NeedKey,        // no key selected
    KeyNotFound,    // the named key is not in the keychain
    VaultConf,      // a source named "vault.conf"
    InVault,        // the source lies in the vault
    NotRegular,     // a device, pipe or socket as source
    BadName,        // a name no file can have (not UTF-8, ".", "..")
    ReservedName,   // a name of the form of the vault's temporaries or copies of its index
    KeyNameUnfit,   // a key whose name a vault file's header cannot hold (a control character)
    OwnVault,       // decrypting into the vault file's own vault
    IntoVault,      // decrypting at or below a registered vault's folder
    NotVaultFile,   // a folder, "vault.conf" or a file of another kind named as vault file
    // Refusals the window asks about (their `question`): ferroxctl refuses
    // unless told on its command line.
    VaultHolds,     // the vault already holds that name (the replace question)
    TargetExists,   // the output folder holds the decrypted name (the replace question)
    SyncedOutput,   // the output folder is below the Dropbox folder
    SyncedKeyFile,  // a key file about to be saved where it is copied or shared
    TrashUnavailable,  // the vault file cannot go to the trash: deleted for good?
    // Engine failures.
    OpenSource, OpenTarget, ReadSource, ReadHeader, ShortFile, WriteTarget, SeekTarget,
    PrngSetup, PrngRead, Hash, EaxInit, EaxEncrypt, EaxDecrypt, EaxEncryptDone, EaxDecryptDone,
    KeyMissing, AuthFailed,
    DeleteFailed,
    Unprocessed,    // an engine failure none of the values above words
    // The window's vault and keychain commands.
    PathMissing,        // the vault's path does not exist
    CreateDirFailed,    // the vault folder could not be made
    OpenDirFailed,      // the vault folder could not be listed
    IndexFailed,        // no index could be made for the vault
    CurrentMissing,     // the current vault could not be opened
    DropboxMissing,     // the Dropbox vault could not be opened
    AlreadyMoved,       // Move Keychain when the keychain is in the program folder already
    MoveFailed,         // the keychain could not be moved; the subject says why
    ExportNeedKey,      // Export Key with no key selected
    // ferroxctl's refusals about the folders named on its command line.
    VaultUnopened,      // the vault folder cannot be opened or listed
    OutputNotFolder,    // the output folder is not a folder
    // A folder to encrypt refused as a whole (its subject: the sentence,
    // see FolderRefusalText).
    FolderRefused,
    // A batch, check or deletion of many files in which some failed or are
    // faulty: its summary names them.
    SomeFailed,
    // A question before an operation (see Question): its answer decides.
    Asks,
    Count
};

// The questions asked before an operation, apart from the refusals above
// that the window asks about.
enum class Question {
    NotVaultYet,    // Add Vault on a folder of files without an index
    CreateVault,    // the vault folder is missing
    DeleteFile,     // deleting a vault file
    ForgetVault,    // forgetting the current vault
    MoveKeychain,   // moving the keychain to the program folder
    Count
};

// The boxes that tell of an operation that went well.
enum class Notice {
    Decrypted,      // a file was decrypted
    Deleted,        // a file was deleted from the vault
    Count
};

enum class LogKind { None, Warning, Error };

// A message of the vault layer, made only by the Describe functions below:
// a status with at most a message box (caption and sentence) or a question,
// a log line, and the file it concerns.
struct [[nodiscard]] Outcome {
    Status status = Status::Ok;
    wxString caption;     // message box caption; empty: no box
    wxString sentence;    // message box text
    wxString question;    // for a question: the question asked
    bool noDefault = false;  // for a question: No is the default answer (else Yes)
    LogKind log = LogKind::None;
    wxString logLine;
    wxString subject;     // the file or key concerned, as it is (the texts show it printable)
    wxString detail;      // system or library text (the reason)

    bool ok() const { return status == Status::Ok; }
    bool cancelled() const { return status == Status::Cancelled; }
    // ferroxctl's line: the sentence (or the log line), the subject when the
    // text does not already name it, and the detail in parentheses when the
    // text does not already end with it.
    wxString CommandLine() const;
};

// The outcome `status` about `subject` (a path, a file or key name); a
// failure gives `detail`, the system's reason, as its sentence's end.
Outcome Describe(Status status, const wxString& subject = wxString(), const wxString& detail = wxString());
// The question `question` about `subject` (its status: Asks).
Outcome Describe(Question question, const wxString& subject = wxString());
// The box of `notice` (its status: Ok).
Outcome Describe(Notice notice);

// The engine's result of encrypting `source` into `destination`, worded.
Outcome DescribeEncrypt(const VaultResult& result, const wxString& source, const wxString& destination);
// The engine's result of decrypting `source` to `target`, worded.
Outcome DescribeDecrypt(const VaultResult& result, const wxString& source, const wxString& target);

// A file of a batch that failed or was refused, and why.
struct BatchFailure {
    wxString name;
    Outcome outcome;
};

// The box that ends a batch: how many files were done, skipped (the user
// kept the existing file), failed (each named with its reason) and, after a
// cancel, not done.  Its status: Ok, or SomeFailed when a file failed.
// `leftOut`: what the walks over folders left out, a line each (see
// TreeSkipped::Text), listed at the end; `faulty`: some of them should have
// been encrypted (a name not UTF-8, a folder that cannot be read), which
// makes the status SomeFailed too.
Outcome DescribeBatch(bool encrypting, size_t done, size_t skipped, const std::vector<BatchFailure>& failed,
                     size_t notStarted, const std::vector<wxString>& leftOut = {}, bool faulty = false);

// What a check of a vault's files found, file by file.
struct CheckTally {
    size_t fine = 0;
    size_t keyMissing = 0;                  // no key of the keychain fits the file's header
    std::vector<wxString> damaged;          // names of files cut short or with an altered header
    std::vector<wxString> keysNeeded;       // the key names keyMissing's files need, each once
    // Files that do not open with the keychain's key of the name they store
    // (another key of that name, or an altered file: EAX cannot tell), each
    // with that key's name.
    std::vector<std::pair<wxString, wxString>> wrongKey;
    std::vector<BatchFailure> unreadable;   // files that could not be read, and why
    size_t conflictCopies = 0;              // sync conflict copies among the vault's files
    size_t notStarted = 0;                  // not checked after a cancel

    // Counts the verification result of the vault file `name` at `path`
    // (a cancelled one is the caller's to count as not started).
    void Add(const wxString& name, const wxString& path, const VaultResult& result);
};

// The box that ends a vault check: how many files are fine, whose key is not
// in the keychain (and the names they need), which do not open with the key
// of their name, which are damaged or could not be read, how many are
// conflict copies and, after a cancel, how many were not checked.  Its
// status: Ok, or SomeFailed when a file is faulty (a cancel or conflict
// copies alone are no fault).
Outcome DescribeCheck(const CheckTally& tally);

// The box when the vault to open is not there (`status`: CurrentMissing or
// DropboxMissing): where it was looked for, and the two ways on.
Outcome DescribeVaultMissing(Status status, const wxString& dir);

// The one question before several vault files are deleted: how many, and
// their names (the first of them when there are many).
Outcome DescribeDeleteQuestion(const std::vector<wxString>& names);
// The box after several were deleted: how many went to the trash, how many
// were deleted for good, and each failure with its reason.  Its status: Ok,
// or SomeFailed.
Outcome DescribeDeleted(size_t trashed, size_t removed, const std::vector<BatchFailure>& failed);

} // namespace fx
