// SPDX-License-Identifier: Apache-2.0
#include "core/vault/Outcome.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/keys/KeyStore.h"

namespace fx {

namespace {

// One row per outcome.  In the texts %S stands for the subject (printable:
// control characters as escapes), %X for the subject as it is, %D for the
// detail, %R for ": " and the detail when there is one (the system's reason
// a failure ends with), %N for the bytes read, %M for the size of a vault
// file's header and %C for the library's error code.
struct Row {
    Said said;
    const char* caption;
    const char* sentence;
    const char* question;
    LogKind log;
    const char* logLine;
    // For a question: which answer a stray Return gives.
    enum Default { YesDefault, NoDefault } answer = YesDefault;
    // A text with a count: the sentence when its noun stands for one (see
    // CountedText); null when the plural reads right for one too.
    const char* sentenceOne = nullptr;
};

const char kCannot[] = "Cannot Process";
const char kFileError[] = "File Error";
const char kReplace[] = "Replace File?";
const char kNeedKey[] = "Need Key";
const char kSuccess[] = "Success";

const Row kRows[] = {
    {Said::Ok, "", "", "", LogKind::None, ""},
    {Said::Cancelled, "", "interrupted: %S was not written", "", LogKind::None, ""},
    {Said::NoVault, kCannot, "No vault is open to encrypt the file into", "", LogKind::None, ""},
    {Said::Directory, kCannot, "Cannot encrypt directory, only files", "", LogKind::None, ""},
    {Said::NeedKey, kNeedKey, "You need to select a key before dragging in a file", "", LogKind::None, ""},
    {Said::KeyNotFound, "", "", "", LogKind::Error, "Could not find key for encrypting"},
    {Said::VaultConf, kCannot, "Cannot encrypt a file named vault.conf into a vault", "", LogKind::None, ""},
    {Said::InVault, kCannot, "Cannot encrypt a file that is already in the vault", "", LogKind::None, ""},
    {Said::NotRegular, kCannot, "Cannot encrypt %S: only regular files can be encrypted", "", LogKind::None, ""},
    {Said::BadName, kCannot, "Cannot encrypt %S: its name is not valid UTF-8", "", LogKind::None, ""},
    {Said::ReservedName, kCannot, "Cannot encrypt %S: the vault keeps names of that form for its own files", "",
     LogKind::None, ""},
    {Said::KeyNameUnfit, kCannot,
     "Cannot encrypt with the key %S: a vault file cannot name a key whose name holds a control character", "",
     LogKind::None, ""},
    {Said::OwnVault, kCannot, "Cannot decrypt a file into its own vault", "", LogKind::None, ""},
    {Said::IntoVault, kCannot, "Cannot decrypt a file into a vault folder: %S", "", LogKind::None, ""},
    {Said::NotVaultFile, kCannot, "Not a vault file: %S", "", LogKind::None, ""},
    // The questions: the sentence is ferroxctl's refusal, the question the
    // window's; whatever replaces or exposes a file defaults to No.
    {Said::VaultHolds, kReplace, "The vault already holds a file named %S; give --overwrite to replace it",
     "The vault already holds a file named %S.  Do you want to replace it?", LogKind::None, "", Row::NoDefault},
    {Said::TargetExists, kReplace, "%S already exists; give --overwrite to replace it",
     "%S already exists.  Do you want to replace it?", LogKind::None, "", Row::NoDefault},
    {Said::SyncedOutput, "Synced Folder?",
     "%S is inside your Dropbox folder, which is copied to your other computers; "
     "give --synced-ok to store unencrypted files there",
     "%S is inside your Dropbox folder, which is copied to your other computers.  "
     "Do you want to store the unencrypted file there?",
     LogKind::None, "", Row::NoDefault},
    {Said::SyncedKeyFile, "Synced Folder?", "",
     "%S is inside your Dropbox folder or a vault, which are copied to your other computers.  "
     "The key file holds the key in the clear.  Do you want to save it there?",
     LogKind::None, "", Row::NoDefault},
    {Said::NotVaultYet, "Not a Vault Yet", "",
     "%S holds files but no vault.conf: it is not a vault yet, and its files would be listed as vault files.  "
     "Do you want to use it as a vault anyway?  (No: pick another folder.)",
     LogKind::None, "", Row::NoDefault},
    // A file deleted by a stray Return is lost: No is the default.
    {Said::DeleteFile, "Delete File?", "", "Are you sure you want to delete %S from your vault?", LogKind::None, "",
     Row::NoDefault},
    {Said::TrashUnavailable, "Delete for Good?", "%S cannot be moved to the trash here; give --no-trash to delete it for good",
     "%S cannot be moved to the trash here.  Do you want to delete it for good?  This cannot be undone.",
     LogKind::None, "", Row::NoDefault},
    // Keeps Yes as the default, as it always had (so do Create Vault? and
    // Move Keychain's question below).
    {Said::ForgetVault, "Forget Vault?", "", "Are you sure you want to forget the current vault?", LogKind::None, "",
     Row::YesDefault},
    // A failure with a box says its reason there, and logs nothing besides.
    {Said::OpenSource, kFileError, "Unable to open file: %S%R", "", LogKind::None, ""},
    {Said::OpenTarget, kFileError, "Unable to open file: %S%R", "", LogKind::None, ""},
    {Said::ReadSource, kFileError, "Unable to read from file: %S%R", "", LogKind::None, ""},
    {Said::ReadHeader, kFileError, "Unable to read from file: %S%R", "", LogKind::None, ""},
    {Said::ShortFile, kFileError, "%S is damaged: it is %N bytes long, a vault file is at least %M", "",
     LogKind::None, ""},
    {Said::WriteTarget, kFileError, "Unable to write to file: %S%R", "", LogKind::None, ""},
    {Said::SeekTarget, kFileError, "Unable to write to file: %S%R", "", LogKind::None, ""},
    {Said::PrngSetup, "", "", "", LogKind::Error, "Error setting up PRNG, err = %D"},
    {Said::PrngRead, "", "", "", LogKind::Error, "Error reading PRNG for IV"},
    {Said::Hash, "", "", "", LogKind::Error, "Error hashing key: %D"},
    // Decryption shares the encryption's wording here.
    {Said::EaxInit, "", "", "", LogKind::Error, "Unable to init EAX encryption, err = %C"},
    {Said::EaxEncrypt, "", "", "", LogKind::Error, "Unable to EAX encrypt, err = %C"},
    {Said::EaxDecrypt, "", "", "", LogKind::Error, "Unable to EAX decrypt, err = %C"},
    {Said::EaxEncryptDone, "", "", "", LogKind::Error, "Unable to finish EAX encryption"},
    {Said::EaxDecryptDone, "", "", "", LogKind::Error, "Unable to finish EAX decryption"},
    {Said::KeyMissing, "Key Missing", "Cannot find key used on this file in your key chain", "", LogKind::None, ""},
    {Said::AuthFailed, "Decryption Error", "File failed authentication", "", LogKind::None, ""},
    {Said::DeleteFailed, "Failure", "File could not be deleted: %S%R", "", LogKind::None, ""},
    {Said::Failed, "", "Unable to process file: %S%R", "", LogKind::None, ""},
    // Decrypting and checking name the key a file needs, or the key it did
    // not open with.
    {Said::KeyNeeded, "", "the file needs a key named \"%S\"", "", LogKind::None, ""},
    {Said::KeyOfNameFails, "", "it does not open with your key named \"%S\" (another key of that name?)", "",
     LogKind::None, ""},
    {Said::HeaderAltered, "", "the file is damaged: its header was altered", "", LogKind::None, ""},
    // %I is the file's number in the batch, %T the batch's size.
    {Said::Encrypting, "Encrypting", "Encrypting File: %S", "", LogKind::None, ""},
    {Said::Decrypting, "Decrypting", "Decrypting File: %S", "", LogKind::None, ""},
    {Said::BatchEncrypting, "Encrypting", "Encrypting %I of %T: %S", "", LogKind::None, ""},
    {Said::BatchDecrypting, "Decrypting", "Decrypting %I of %T: %S", "", LogKind::None, ""},
    {Said::YesToAll, "", "Yes to all", "", LogKind::None, ""},
    {Said::NoToAll, "", "No to all", "", LogKind::None, ""},
    // The summary: the first line, then "%I skipped", "%I failed:" with a
    // line per failure, and "%I not done (cancelled)" as they apply.
    {Said::BatchEncrypted, "Encrypting Finished", "%I of %T files encrypted", "", LogKind::None, "", Row::YesDefault,
     "%I of %T file encrypted"},
    {Said::BatchDecrypted, "Decrypting Finished", "%I of %T files decrypted", "", LogKind::None, "", Row::YesDefault,
     "%I of %T file decrypted"},
    {Said::BatchChecking, "Checking", "Checking %I of %T: %S", "", LogKind::None, ""},
    // The check's summary: the first line, then the lines below as they apply.
    {Said::VaultChecked, "Check Finished", "%I of %T files are fine", "", LogKind::None, "", Row::YesDefault,
     "%I of %T file is fine"},
    {Said::VerifyOk, "", "ok", "", LogKind::None, ""},
    {Said::VerifyKeyMissing, "", "key missing", "", LogKind::None, ""},
    {Said::VerifyDamaged, "", "damaged", "", LogKind::None, ""},
    {Said::VerifyShort, "", "short", "", LogKind::None, ""},
    {Said::VerifyMissing, "", "missing", "", LogKind::None, ""},
    {Said::VerifyError, "", "error", "", LogKind::None, ""},
    {Said::VerifyWrongKey, "", "does not open with your key named \"%S\" (another key of that name?)", "",
     LogKind::None, ""},
    {Said::NotVaultKey, "", "not a vault file", "", LogKind::None, ""},
    {Said::Interrupted, "", "interrupted", "", LogKind::None, ""},
    // The window's vault and keychain commands.  A picker's message is its caption.
    {Said::PickDropbox, "Find and Select Your Dropbox Folder", "", "", LogKind::None, ""},
    {Said::PathMissing, "Directory Does Not Exist", "The directory %S does not exist.", "", LogKind::None, ""},
    {Said::CreateVault, "Create Vault?", "", "I would like to create a directory at %S.  May I?", LogKind::None,
     ""},
    {Said::CreateDirFailed, "Could Not Create Directory", "Could not create the directory %S%R", "", LogKind::None,
     ""},
    {Said::OpenDirFailed, "Could Not Open Directory", "Could not open the directory %S%R", "", LogKind::None, ""},
    {Said::IndexFailed, "Could Not Create File", "Could not create the vault config file%R", "", LogKind::None, ""},
    {Said::CurrentMissing, "Vault Missing", "Cannot locate the current vault's directory.", "", LogKind::None, ""},
    {Said::DropboxMissing, "Vault Missing", "Cannot locate the Dropbox vault's directory.", "", LogKind::None, ""},
    {Said::StatusLine, "", "Vault: %S", "", LogKind::None, ""},
    {Said::NotSet, "", "Not Set", "", LogKind::None, ""},
    {Said::PickVault, "Select a Directory to be a Vault", "", "", LogKind::None, ""},
    {Said::RenameVault, "Rename Current Vault", "Vault Name:", "", LogKind::None, ""},
    {Said::AlreadyMoved, "Already Moved", "Keychain has already been moved", "", LogKind::None, ""},
    {Said::MoveKeychain, "Are You Sure?", "",
     "Moving the Keychain file moves the entire theFerrox config to the same folder as theFerrox program.\n"
     "Are you sure you want to do this?",
     LogKind::None, ""},
    {Said::MoveFailed, "Could Not Move Keychain", "%X", "", LogKind::None, ""},
    {Said::PickAddFile, "What file would you like to add to Vault?", "", "", LogKind::None, ""},
    {Said::PickOutput, "Where do you want to store the unencrypted file", "", "", LogKind::None, ""},
    {Said::Decrypted, kSuccess, "File has been successfully decrypted", "", LogKind::None, ""},
    {Said::Deleted, kSuccess, "File has been successfully deleted", "", LogKind::None, ""},
    {Said::ExportNeedKey, kNeedKey, "You need to select a key to be exported", "", LogKind::None, ""},
    {Said::PickKeyExport, "Where do you want to store the key", "", "", LogKind::None, ""},
    {Said::KeyDialogHeading, "", "Enter the Key Information", "", LogKind::None, ""},
    {Said::PickHandOverKey, "Select Key", "Select the key to encrypt the files with", "", LogKind::None, ""},
    // ferroxctl words these apart from the window's boxes about the same folders.
    {Said::VaultUnopened, "", "Cannot open vault: %S%R", "", LogKind::None, ""},
    {Said::OutputNotFolder, "", "Not a directory: %S%R", "", LogKind::None, ""},
};

const char kSkipped[] = "%I skipped (kept the existing file)";
const char kFailedHead[] = "%I failed:";
const char kNotStarted[] = "%I not done (cancelled)";

// A line with a count has its words for one beside it ("...One"), where
// they differ; see CountedText.
const char kCheckKeyMissing[] = "%I not checked: their key is not in the keychain";
const char kCheckKeyMissingOne[] = "%I not checked: its key is not in the keychain";
const char kCheckDamaged[] = "%I damaged:";
const char kCheckWrongKey[] = "%I do not open with your key of the name they store (another key of that name?):";
const char kCheckWrongKeyOne[] = "%I does not open with your key of the name it stores (another key of that name?):";
const char kCheckUnreadable[] = "%I could not be read:";
const char kCheckConflicts[] = "%I conflict copies among them";
const char kCheckConflictsOne[] = "%I conflict copy among them";
const char kCheckNotStarted[] = "%I not checked (cancelled)";
// A list of names in the summary stops after this many, with "and %I more".
constexpr size_t kCheckNamesShown = 20;
const char kCheckMore[] = "and %I more";
const char kDeleteFilesCaption[] = "Delete Files?";
const char kDeleteFilesQuestion[] = "Are you sure you want to delete these %I files from your vault?  "
                                    "They go to the trash, from where the file manager restores them.";
const char kDeleteSummaryCaption[] = "Files Deleted";
const char kDeleteTrashed[] = "%I files moved to the trash";
const char kDeleteTrashedOne[] = "%I file moved to the trash";
const char kDeleteRemoved[] = "%I files deleted for good";
const char kDeleteRemovedOne[] = "%I file deleted for good";
const char kDeleteFailed[] = "%I could not be deleted:";

const Row& RowOf(Said said)
{
    for (const Row& row : kRows)
        if (row.said == said)
            return row;
    return kRows[sizeof kRows / sizeof kRows[0] - 1];
}

// One pass over the text, so that a "%" in a path or a detail stays as it is.
// `shown` is the subject as the texts show it.
wxString Fill(const char* text, const wxString& subject, const wxString& shown, const wxString& detail, uint64_t got,
              int code)
{
    const wxString s = wxString::FromUTF8(text);
    wxString out;
    for (auto it = s.begin(); it != s.end(); ++it) {
        const auto next = it + 1;
        if (*it != '%' || next == s.end()) {
            out += *it;
            continue;
        }
        switch (static_cast<wxChar>(*next)) {
        case 'S': out += shown; break;
        case 'X': out += subject; break;
        case 'D': out += detail; break;
        case 'R':
            if (!detail.empty())
                out += ": " + detail;
            break;
        case 'M': out += wxString::Format("%d", static_cast<int>(kHeaderSize)); break;
        case 'N': out += wxString::Format("%d", static_cast<int>(got)); break;
        case 'C': out += wxString::Format("%d", code); break;
        default: out += *it; continue;
        }
        ++it;
    }
    return out;
}

Outcome SayFull(Said said, const wxString& subject, const wxString& detail, uint64_t got, int code)
{
    const Row& row = RowOf(said);
    const wxString shown = PrintableName(subject);
    Outcome o;
    o.said = said;
    o.caption = wxString::FromUTF8(row.caption);
    o.sentence = Fill(row.sentence, subject, shown, detail, got, code);
    o.question = Fill(row.question, subject, shown, detail, got, code);
    o.noDefault = row.answer == Row::NoDefault;
    o.log = row.log;
    o.logLine = Fill(row.logLine, subject, shown, detail, got, code);
    o.subject = subject;
    o.detail = detail;
    return o;
}

// Outcomes both directions word alike; Said::Failed for the others.
Said CommonSaid(VaultStatus status)
{
    switch (status) {
    case VaultStatus::Ok: return Said::Ok;
    case VaultStatus::Cancelled: return Said::Cancelled;
    case VaultStatus::OpenSource: return Said::OpenSource;
    case VaultStatus::OpenTarget: return Said::OpenTarget;
    case VaultStatus::WriteTarget:
    case VaultStatus::Rename: return Said::WriteTarget;
    case VaultStatus::Hash:
    case VaultStatus::BadKeyText: return Said::Hash;
    case VaultStatus::EaxInit: return Said::EaxInit;
    default: return Said::Failed;
    }
}

// `text` with %I and %T filled in with `number` and `total`, and, when
// `subject` is given, %S with it; in one pass, as a batch does it per file.
wxString Counted(const char* text, size_t number, size_t total, const wxString* subject = nullptr)
{
    wxString s;
    std::string run;   // UTF-8 since the last subject; only ever cut at a '%'
    const auto flush = [&]() {
        s += wxString::FromUTF8(run.data(), run.size());
        run.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && (p[1] == 'I' || p[1] == 'T')) {
            run += std::to_string(p[1] == 'I' ? number : total);
            ++p;
        } else if (p[0] == '%' && p[1] == 'S' && subject) {
            flush();
            s += *subject;
            ++p;
        } else {
            run += *p;
        }
    }
    flush();
    return s;
}

// Counted with the words for one when the count its noun goes with is 1:
// the total in a text that has one ("1 of 1 file encrypted"), else the
// number ("1 conflict copy").  Without words for one, `many` serves.
wxString CountedText(const char* many, const char* one, size_t number, size_t total = 0)
{
    const bool byTotal = std::strstr(many, "%T") != nullptr;
    return Counted(one && (byTotal ? total : number) == 1 ? one : many, number, total);
}

} // namespace

wxString BatchLine(bool encrypting, size_t number, size_t total, const wxString& name)
{
    const wxString shown = PrintableName(name);
    return Counted(RowOf(encrypting ? Said::BatchEncrypting : Said::BatchDecrypting).sentence, number, total, &shown);
}

wxString YesToAllLabel()
{
    return wxString::FromUTF8(RowOf(Said::YesToAll).sentence);
}

wxString NoToAllLabel()
{
    return wxString::FromUTF8(RowOf(Said::NoToAll).sentence);
}

Outcome BatchSummary(bool encrypting, size_t done, size_t skipped, const std::vector<BatchFailure>& failed,
                     size_t notStarted)
{
    const Row& row = RowOf(encrypting ? Said::BatchEncrypted : Said::BatchDecrypted);
    Outcome o;
    o.said = failed.empty() ? Said::Ok : Said::Failed;
    o.caption = wxString::FromUTF8(row.caption);
    wxString text = CountedText(row.sentence, row.sentenceOne, done, done + skipped + failed.size() + notStarted);
    if (skipped > 0)
        text += "\n" + Counted(kSkipped, skipped, 0);
    if (notStarted > 0)
        text += "\n" + Counted(kNotStarted, notStarted, 0);
    if (!failed.empty()) {
        text += "\n" + Counted(kFailedHead, failed.size(), 0);
        for (const BatchFailure& f : failed) {
            const Outcome& why = f.outcome;
            text += "\n" + PrintableName(f.name) + ": " + (why.sentence.empty() ? why.logLine : why.sentence);
        }
    }
    o.sentence = text;
    return o;
}

wxString CheckLine(size_t number, size_t total, const wxString& name)
{
    const wxString shown = PrintableName(name);
    return Counted(RowOf(Said::BatchChecking).sentence, number, total, &shown);
}

void CheckTally::Add(const wxString& name, const wxString& path, const VaultResult& result)
{
    switch (result.status) {
    case VaultStatus::Ok: ++fine; break;
    case VaultStatus::NoKey:
    case VaultStatus::KeyMissing:
        ++keyMissing;
        if (!result.key.empty() && std::find(keysNeeded.begin(), keysNeeded.end(), result.key) == keysNeeded.end())
            keysNeeded.push_back(result.key);
        break;
    case VaultStatus::AuthFailed: wrongKey.emplace_back(name, result.key); break;
    case VaultStatus::Damaged:
    case VaultStatus::ShortHeader: damaged.push_back(name); break;
    default: unreadable.push_back({name, DecryptOutcome(result, path, wxString())}); break;
    }
}

Outcome CheckSummary(const CheckTally& tally)
{
    const Row& row = RowOf(Said::VaultChecked);
    const size_t total = tally.fine + tally.keyMissing + tally.wrongKey.size() + tally.damaged.size()
                         + tally.unreadable.size() + tally.notStarted;
    const auto more = [](size_t listed) {
        return listed > kCheckNamesShown ? "\n" + Counted(kCheckMore, listed - kCheckNamesShown, 0) : wxString();
    };
    Outcome o;
    // A cancel or conflict copies alone are no fault of the vault's files.
    const bool faults =
        tally.keyMissing > 0 || !tally.wrongKey.empty() || !tally.damaged.empty() || !tally.unreadable.empty();
    o.said = faults ? Said::Failed : Said::Ok;
    o.caption = wxString::FromUTF8(row.caption);
    wxString text = CountedText(row.sentence, row.sentenceOne, tally.fine, total);
    if (tally.keyMissing > 0) {
        text += "\n" + CountedText(kCheckKeyMissing, kCheckKeyMissingOne, tally.keyMissing);
        // The names they need: "(keys needed: "Old", "Gone")".
        if (!tally.keysNeeded.empty()) {
            text += tally.keysNeeded.size() == 1 ? " (key needed: " : " (keys needed: ";
            for (size_t i = 0; i < tally.keysNeeded.size() && i < kCheckNamesShown; ++i)
                text += (i ? ", \"" : "\"") + PrintableName(tally.keysNeeded[i]) + "\"";
            if (tally.keysNeeded.size() > kCheckNamesShown)
                text += ", " + Counted(kCheckMore, tally.keysNeeded.size() - kCheckNamesShown, 0);
            text += ")";
        }
    }
    if (!tally.wrongKey.empty()) {
        text += "\n" + CountedText(kCheckWrongKey, kCheckWrongKeyOne, tally.wrongKey.size());
        for (size_t i = 0; i < tally.wrongKey.size() && i < kCheckNamesShown; ++i)
            text += "\n" + PrintableName(tally.wrongKey[i].first)
                    + (tally.wrongKey[i].second.empty() ? wxString()
                                                        : " (key \"" + PrintableName(tally.wrongKey[i].second) + "\")");
        text += more(tally.wrongKey.size());
    }
    if (!tally.damaged.empty()) {
        text += "\n" + Counted(kCheckDamaged, tally.damaged.size(), 0);
        for (size_t i = 0; i < tally.damaged.size() && i < kCheckNamesShown; ++i)
            text += "\n" + PrintableName(tally.damaged[i]);
        text += more(tally.damaged.size());
    }
    if (!tally.unreadable.empty()) {
        text += "\n" + Counted(kCheckUnreadable, tally.unreadable.size(), 0);
        for (size_t i = 0; i < tally.unreadable.size() && i < kCheckNamesShown; ++i) {
            const Outcome& why = tally.unreadable[i].outcome;
            text += "\n" + PrintableName(tally.unreadable[i].name) + ": "
                    + (why.sentence.empty() ? why.logLine : why.sentence);
        }
        text += more(tally.unreadable.size());
    }
    if (tally.conflictCopies > 0)
        text += "\n" + CountedText(kCheckConflicts, kCheckConflictsOne, tally.conflictCopies);
    if (tally.notStarted > 0)
        text += "\n" + Counted(kCheckNotStarted, tally.notStarted, 0);
    o.sentence = text;
    return o;
}

Outcome VaultMissing(Said said, const wxString& dir)
{
    Outcome o = Say(said, dir);
    if (!dir.empty())
        o.sentence += "\n\nIt was looked for at " + PrintableName(dir) + ".";
    o.sentence += wxString::FromUTF8("\nTo go on, choose File \u203a Add Vault to pick a folder for your vault, "
                                     "or File \u203a Reset Dropbox Path to pick your Dropbox folder.");
    return o;
}

Outcome DeleteFilesQuestion(const std::vector<wxString>& names)
{
    Outcome o;
    o.said = Said::DeleteFile;
    o.caption = kDeleteFilesCaption;
    wxString text = Counted(kDeleteFilesQuestion, names.size(), 0) + "\n";
    for (size_t i = 0; i < names.size() && i < kCheckNamesShown; ++i)
        text += "\n" + PrintableName(names[i]);
    if (names.size() > kCheckNamesShown)
        text += "\n" + Counted(kCheckMore, names.size() - kCheckNamesShown, 0);
    o.question = text;
    o.sentence = text;
    o.noDefault = true;
    return o;
}

Outcome DeleteSummary(size_t trashed, size_t removed, const std::vector<BatchFailure>& failed)
{
    Outcome o;
    o.said = failed.empty() ? Said::Ok : Said::Failed;
    o.caption = kDeleteSummaryCaption;
    wxString text;
    const auto line = [&text](const wxString& more) { text += (text.empty() ? "" : "\n") + more; };
    if (trashed > 0)
        line(CountedText(kDeleteTrashed, kDeleteTrashedOne, trashed));
    if (removed > 0)
        line(CountedText(kDeleteRemoved, kDeleteRemovedOne, removed));
    if (!failed.empty()) {
        line(Counted(kDeleteFailed, failed.size(), 0));
        for (size_t i = 0; i < failed.size() && i < kCheckNamesShown; ++i)
            text += "\n" + PrintableName(failed[i].name) + ": " + failed[i].outcome.sentence;
        if (failed.size() > kCheckNamesShown)
            text += "\n" + Counted(kCheckMore, failed.size() - kCheckNamesShown, 0);
    }
    o.sentence = text;
    return o;
}

Outcome Say(Said said, const wxString& subject, const wxString& detail)
{
    return SayFull(said, subject, detail, 0, 0);
}

wxString Outcome::CommandLine() const
{
    wxString text = sentence.empty() ? logLine : sentence;
    const wxString shown = PrintableName(subject);
    if (!subject.empty() && !text.Contains(shown) && !text.Contains(subject))
        text += ": " + shown;
    if (!detail.empty() && !sentence.empty() && !text.EndsWith(": " + detail))
        text += " (" + detail + ")";
    return text;
}

Outcome EncryptOutcome(const VaultResult& r, const wxString& source, const wxString& destination)
{
    Said said = CommonSaid(r.status);
    wxString subject = destination;
    switch (r.status) {
    case VaultStatus::OpenSource: subject = source; break;
    case VaultStatus::NotRegular: said = Said::NotRegular; subject = source; break;
    case VaultStatus::NoKey:
    case VaultStatus::KeyMissing: said = Said::KeyNotFound; subject.clear(); break;
    case VaultStatus::SameFile: said = Said::InVault; subject = source; break;
    case VaultStatus::Prng: said = r.code != 0 ? Said::PrngSetup : Said::PrngRead; break;
    case VaultStatus::ReadSource:
    case VaultStatus::ShortHeader: said = Said::ReadSource; subject = source; break;
    case VaultStatus::Eax: said = Said::EaxEncrypt; break;
    case VaultStatus::EaxDone: said = Said::EaxEncryptDone; break;
    case VaultStatus::Seek: said = Said::SeekTarget; break;
    // Another writer put a file of that name in the vault meanwhile.
    case VaultStatus::Exists: said = Said::VaultHolds; subject = destination.AfterLast('/'); break;
    default: break;
    }
    if (said == Said::Failed)
        subject = source;
    return SayFull(said, subject, r.detail, r.got, r.code);
}

Outcome DecryptOutcome(const VaultResult& r, const wxString& source, const wxString& target)
{
    Said said = CommonSaid(r.status);
    wxString subject = target;
    switch (r.status) {
    case VaultStatus::OpenSource: subject = source; break;
    case VaultStatus::NotRegular:
    case VaultStatus::NotVaultFile: said = Said::NotVaultFile; subject = source; break;
    case VaultStatus::ShortHeader: said = Said::ShortFile; subject = source; break;
    case VaultStatus::ReadSource: said = Said::ReadHeader; subject = source; break;
    case VaultStatus::NoKey:
    case VaultStatus::KeyMissing: said = Said::KeyMissing; subject = source; break;
    case VaultStatus::Eax: said = Said::EaxDecrypt; break;
    case VaultStatus::Seek: said = Said::WriteTarget; break;
    case VaultStatus::EaxDone: said = Said::EaxDecryptDone; break;
    case VaultStatus::AuthFailed:
    case VaultStatus::Damaged: said = Said::AuthFailed; subject = source; break;
    case VaultStatus::Exists: said = Said::TargetExists; break;
    default: break;
    }
    if (said == Said::Failed)
        subject = source;
    Outcome o = SayFull(said, subject, r.detail, r.got, r.code);
    // The key the file needs, or the one it does not open with, after the
    // words of the box.
    if (said == Said::KeyMissing && !r.key.empty())
        o.sentence += " (" + Say(Said::KeyNeeded, r.key).sentence + ")";
    else if (said == Said::AuthFailed && !r.key.empty())
        o.sentence += ": " + Say(Said::KeyOfNameFails, r.key).sentence;
    else if (r.status == VaultStatus::Damaged)
        o.sentence += ": " + Say(Said::HeaderAltered).sentence;
    return o;
}

wxString StatusLineText(const std::optional<wxString>& openFolder)
{
    return Say(Said::StatusLine, openFolder ? *openFolder : Say(Said::NotSet).sentence).sentence;
}

} // namespace fx
