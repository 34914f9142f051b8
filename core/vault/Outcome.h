// SPDX-License-Identifier: Apache-2.0
// What the vault operations report, worded once for both front ends.  Each
// outcome has at most a message box (caption and sentence), a log line, and
// the file it concerns; the window shows the box and the log line, ferroxctl
// prints the sentence (or the log line when there is no sentence) with the
// file and the system's detail added where the text lacks them.  A failure
// shows one of the two, never both, and its sentence ends with the system's
// reason when there is one.  Names in the texts show control characters as
// escapes ("\n", a backslash doubled; see PrintableName).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "core/vault/VaultFile.h"

namespace fx {

enum class Said {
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
    VaultHolds,     // the vault already holds that name (the replace question)
    TargetExists,   // the output folder holds the decrypted name (the replace question)
    SyncedOutput,   // the output folder is below the Dropbox folder (a question)
    SyncedKeyFile,  // a key file about to be saved where it is copied or shared (a question)
    NotVaultYet,    // Add Vault on a folder of files without an index (a question)
    // Questions before removing something.
    DeleteFile,     // deleting a vault file
    TrashUnavailable,  // the vault file cannot go to the trash: deleted for good?
    ForgetVault,    // forgetting the current vault
    // Engine failures.
    OpenSource, OpenTarget, ReadSource, ReadHeader, ShortFile, WriteTarget, SeekTarget,
    PrngSetup, PrngRead, Hash, EaxInit, EaxEncrypt, EaxDecrypt, EaxEncryptDone, EaxDecryptDone,
    KeyMissing, AuthFailed,
    DeleteFailed,
    Failed,         // anything else
    // What KeyMissing and AuthFailed add about the key (the subject: its
    // name), or about a file whose header shows it was altered.
    KeyNeeded, KeyOfNameFails, HeaderAltered,
    // Batches of many files: the progress line, the replace question's
    // extra answers and the summary box.
    BatchEncrypting, BatchDecrypting,
    // The progress window of one file: its title and line.
    Encrypting, Decrypting,
    YesToAll, NoToAll,
    BatchEncrypted, BatchDecrypted,
    // Checking every file of a vault: the progress line and the summary box.
    BatchChecking, VaultChecked,
    // ferroxctl's verdicts on vault files it verifies: the state words.
    VerifyOk, VerifyKeyMissing, VerifyDamaged, VerifyShort, VerifyMissing, VerifyError,
    VerifyWrongKey,  // the key of the name the file stores does not open it (the subject: that name)
    // The key a listing shows for a file whose header names no key.
    NotVaultKey,
    Interrupted,    // ferroxctl stopped by a signal between files
    // The window's vault and keychain commands: its pickers, questions and boxes.
    PickDropbox,        // the Dropbox folder picker's message
    PathMissing,        // the vault's path does not exist
    CreateVault,        // the vault folder is missing (a question)
    CreateDirFailed,    // the vault folder could not be made
    OpenDirFailed,      // the vault folder could not be listed
    IndexFailed,        // no index could be made for the vault
    CurrentMissing,     // the current vault could not be opened
    DropboxMissing,     // the Dropbox vault could not be opened
    StatusLine,         // the status line: "Vault: " and the open folder or NotSet
    NotSet,             // the status line's word for no open vault
    PickVault,          // the Add Vault folder picker's message
    RenameVault,        // the Rename Vault dialog: its title and its field's label
    AlreadyMoved,       // Move Keychain when the keychain is in the program folder already
    MoveKeychain,       // Move Keychain (a question)
    MoveFailed,         // the keychain could not be moved; the subject says why
    // The window's file and key commands: its pickers, boxes and headings.
    PickAddFile,        // the Add File picker's message
    PickOutput,         // the picker of the folder to decrypt into
    Decrypted,          // a file was decrypted (an information box)
    Deleted,            // a file was deleted from the vault (an information box)
    ExportNeedKey,      // Export Key with no key selected
    PickKeyExport,      // the Export Key picker's message
    KeyDialogHeading,   // the heading of the key dialog
    PickHandOverKey,    // the key for files handed over from the file manager, when none is selected
    // ferroxctl's refusals about the folders named on its command line.
    VaultUnopened,      // the vault folder cannot be opened or listed
    OutputNotFolder,    // the output folder is not a folder
};

enum class LogKind { None, Warning, Error };

struct Outcome {
    Said said = Said::Ok;
    wxString caption;     // message box caption; empty: no box
    wxString sentence;    // message box text
    wxString question;    // for a question: the question asked
    bool noDefault = false;  // for a question: No is the default answer (else Yes)
    LogKind log = LogKind::None;
    wxString logLine;
    wxString subject;     // the file or key concerned, as it is (the texts show it printable)
    wxString detail;      // system or library text (the reason)

    bool ok() const { return said == Said::Ok; }
    bool cancelled() const { return said == Said::Cancelled; }
    // ferroxctl's line: the sentence (or the log line), the subject when the
    // text does not already name it, and the detail in parentheses when the
    // text does not already end with it.
    wxString CommandLine() const;
};

// The outcome `said` about `subject` (a path, a file or key name); a failure
// gives `detail`, the system's reason, as its sentence's end.
Outcome Say(Said said, const wxString& subject = wxString(), const wxString& detail = wxString());

// The engine's result of encrypting `source` into `destination`, worded.
Outcome EncryptOutcome(const VaultResult& result, const wxString& source, const wxString& destination);
// The engine's result of decrypting `source` to `target`, worded.
Outcome DecryptOutcome(const VaultResult& result, const wxString& source, const wxString& target);

// The progress line of a batch: "Encrypting 37 of 200: name".
wxString BatchLine(bool encrypting, size_t number, size_t total, const wxString& name);

// The labels of the batch's extra answers to the replace question.
wxString YesToAllLabel();
wxString NoToAllLabel();

// A file of a batch that failed or was refused, and why.
struct BatchFailure {
    wxString name;
    Outcome outcome;
};

// The box that ends a batch: how many files were done, skipped (the user
// kept the existing file), failed (each named with its reason) and, after a
// cancel, not done.
Outcome BatchSummary(bool encrypting, size_t done, size_t skipped, const std::vector<BatchFailure>& failed,
                     size_t notStarted);

// The progress line of a vault check: "Checking 37 of 200: name".
wxString CheckLine(size_t number, size_t total, const wxString& name);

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
// conflict copies and, after a cancel, how many were not checked.
Outcome CheckSummary(const CheckTally& tally);

// The box when the vault to open is not there (`said`: CurrentMissing or
// DropboxMissing): where it was looked for, and the two ways on.
Outcome VaultMissing(Said said, const wxString& dir);

// The one question before several vault files are deleted: how many, and
// their names (the first of them when there are many).
Outcome DeleteFilesQuestion(const std::vector<wxString>& names);
// The box after several were deleted: how many went to the trash, how many
// were deleted for good, and each failure with its reason.
Outcome DeleteSummary(size_t trashed, size_t removed, const std::vector<BatchFailure>& failed);

// The status line for the open vault's folder, or for none.
wxString StatusLineText(const std::optional<wxString>& openFolder);

} // namespace fx
