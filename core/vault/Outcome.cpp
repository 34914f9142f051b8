// SPDX-License-Identifier: Apache-2.0
#include "core/vault/Outcome.h"

#include <algorithm>
#include <array>

#include <wx/translation.h>

#include "core/keys/KeyStore.h"
#include "core/vault/Wording.h"

namespace fx {

namespace {

using wording::Counted;
using wording::Fill;
using wording::Tr;

// For a question: which answer a stray Return gives.
enum class Default { Yes, No };

// One row per value of an enum, in the enum's order (see the static_asserts
// below).  In the texts %S stands for the subject (printable: control
// characters as escapes), %X for the subject as it is, %D for the detail, %R
// for ": " and the detail when there is one (the system's reason a failure
// ends with), %N for the bytes read, %M for the size of a vault file's header
// and %C for the library's error code.
template <class Id>
struct Row {
    Id id;
    const char* caption;
    const char* sentence;
    const char* question;
    // In the tables below a row with LogKind::Error has neither caption nor sentence, only a log
    // line. FailureLine and CommandLine rely on that: they take the log line when the sentence is
    // empty.
    LogKind log;
    const char* logLine;
    // Rows that leave this out answer Yes, those without a question included. Worded turns it into
    // the outcome's noDefault.
    Default answer = Default::Yes;
};

// Captions that several rows share. They are only marked for translation here, so they have to
// pass through Tr where they are used, as Worded does for a row's caption.
constexpr const char kCannot[] = wxTRANSLATE("Cannot Process");
constexpr const char kFileError[] = wxTRANSLATE("File Error");
constexpr const char kReplace[] = wxTRANSLATE("Replace File?");
constexpr const char kNeedKey[] = wxTRANSLATE("Need Key");
constexpr const char kSuccess[] = wxTRANSLATE("Success");
constexpr const char kSynced[] = wxTRANSLATE("Synced Folder?");
constexpr const char kVaultMissing[] = wxTRANSLATE("Vault Missing");

// With "%S%R", the subject "a.txt" and the detail "Permission denied", OpenSource reads "Unable to
// open file: a.txt: Permission denied"; without a detail it ends after the name. The rows whose
// sentence is just "%X" show a sentence the caller has already finished, passed in as the subject,
// which must not be escaped again.
constexpr std::array<Row<Status>, static_cast<size_t>(Status::Count)> kStatusRows = {{
    {Status::Ok, "", "", "", LogKind::None, ""},
    {Status::Cancelled, "", wxTRANSLATE("interrupted: %S was not written"), "", LogKind::None, ""},
    {Status::NoVault, kCannot, wxTRANSLATE("No vault is open to encrypt the file into"), "", LogKind::None, ""},
    {Status::Directory, kCannot, wxTRANSLATE("Cannot encrypt directory, only files"), "", LogKind::None, ""},
    {Status::NeedKey, kNeedKey, wxTRANSLATE("You need to select a key before dragging in a file"), "", LogKind::None,
     ""},
    {Status::KeyNotFound, "", "", "", LogKind::Error, wxTRANSLATE("Could not find key for encrypting")},
    {Status::VaultConf, kCannot, wxTRANSLATE("Cannot encrypt a file named vault.conf into a vault"), "",
     LogKind::None, ""},
    {Status::InVault, kCannot, wxTRANSLATE("Cannot encrypt a file that is already in the vault"), "", LogKind::None,
     ""},
    {Status::NotRegular, kCannot, wxTRANSLATE("Cannot encrypt %S: only regular files can be encrypted"), "",
     LogKind::None, ""},
    {Status::BadName, kCannot, wxTRANSLATE("Cannot encrypt %S: its name is not valid UTF-8"), "", LogKind::None, ""},
    {Status::ReservedName, kCannot,
     wxTRANSLATE("Cannot encrypt %S: the vault keeps names of that form for its own files"), "", LogKind::None, ""},
    {Status::KeyNameUnfit, kCannot,
     wxTRANSLATE("Cannot encrypt with the key %S: a vault file cannot name a key whose name holds a control "
                 "character"),
     "", LogKind::None, ""},
    {Status::OwnVault, kCannot, wxTRANSLATE("Cannot decrypt a file into its own vault"), "", LogKind::None, ""},
    {Status::IntoVault, kCannot, wxTRANSLATE("Cannot decrypt a file into a vault folder: %S"), "", LogKind::None, ""},
    {Status::NotVaultFile, kCannot, wxTRANSLATE("Not a vault file: %S"), "", LogKind::None, ""},
    // The sentence is ferroxctl's refusal, the question the window's;
    // whatever replaces, exposes or loses a file defaults to No.
    {Status::VaultHolds, kReplace,
     wxTRANSLATE("The vault already holds a file named %S; give --overwrite to replace it"),
     wxTRANSLATE("The vault already holds a file named %S.  Do you want to replace it?"), LogKind::None, "",
     Default::No},
    {Status::TargetExists, kReplace, wxTRANSLATE("%S already exists; give --overwrite to replace it"),
     wxTRANSLATE("%S already exists.  Do you want to replace it?"), LogKind::None, "", Default::No},
    {Status::SyncedOutput, kSynced,
     wxTRANSLATE("%S is inside your Dropbox folder, which is copied to your other computers; "
                 "give --synced-ok to store unencrypted files there"),
     wxTRANSLATE("%S is inside your Dropbox folder, which is copied to your other computers.  "
                 "Do you want to store the unencrypted file there?"),
     LogKind::None, "", Default::No},
    {Status::SyncedKeyFile, kSynced, "",
     wxTRANSLATE("%S is inside your Dropbox folder or a vault, which are copied to your other computers.  "
                 "The key file holds the key in the clear.  Do you want to save it there?"),
     LogKind::None, "", Default::No},
    {Status::TrashUnavailable, wxTRANSLATE("Delete for Good?"),
     wxTRANSLATE("%S cannot be moved to the trash here; give --no-trash to delete it for good"),
     wxTRANSLATE("%S cannot be moved to the trash here.  Do you want to delete it for good?  This cannot be undone."),
     LogKind::None, "", Default::No},
    // A failure with a box says its reason there, and logs nothing besides.
    {Status::OpenSource, kFileError, wxTRANSLATE("Unable to open file: %S%R"), "", LogKind::None, ""},
    {Status::OpenTarget, kFileError, wxTRANSLATE("Unable to open file: %S%R"), "", LogKind::None, ""},
    {Status::ReadSource, kFileError, wxTRANSLATE("Unable to read from file: %S%R"), "", LogKind::None, ""},
    {Status::ReadHeader, kFileError, wxTRANSLATE("Unable to read from file: %S%R"), "", LogKind::None, ""},
    {Status::ShortFile, kFileError, wxTRANSLATE("%S is damaged: it is %N bytes long, a vault file is at least %M"), "",
     LogKind::None, ""},
    {Status::WriteTarget, kFileError, wxTRANSLATE("Unable to write to file: %S%R"), "", LogKind::None, ""},
    {Status::SeekTarget, kFileError, wxTRANSLATE("Unable to write to file: %S%R"), "", LogKind::None, ""},
    {Status::PrngSetup, "", "", "", LogKind::Error, wxTRANSLATE("Error setting up PRNG, err = %D")},
    {Status::PrngRead, "", "", "", LogKind::Error, wxTRANSLATE("Error reading PRNG for IV")},
    {Status::Hash, "", "", "", LogKind::Error, wxTRANSLATE("Error hashing key: %D")},
    // Decryption shares the encryption's wording here.
    {Status::EaxInit, "", "", "", LogKind::Error, wxTRANSLATE("Unable to init EAX encryption, err = %C")},
    {Status::EaxEncrypt, "", "", "", LogKind::Error, wxTRANSLATE("Unable to EAX encrypt, err = %C")},
    {Status::EaxDecrypt, "", "", "", LogKind::Error, wxTRANSLATE("Unable to EAX decrypt, err = %C")},
    {Status::EaxEncryptDone, "", "", "", LogKind::Error, wxTRANSLATE("Unable to finish EAX encryption")},
    {Status::EaxDecryptDone, "", "", "", LogKind::Error, wxTRANSLATE("Unable to finish EAX decryption")},
    {Status::KeyMissing, wxTRANSLATE("Key Missing"), wxTRANSLATE("Cannot find key used on this file in your key chain"),
     "", LogKind::None, ""},
    {Status::AuthFailed, wxTRANSLATE("Decryption Error"), wxTRANSLATE("File failed authentication"), "",
     LogKind::None, ""},
    {Status::DeleteFailed, wxTRANSLATE("Failure"), wxTRANSLATE("File could not be deleted: %S%R"), "", LogKind::None,
     ""},
    {Status::Unprocessed, "", wxTRANSLATE("Unable to process file: %S%R"), "", LogKind::None, ""},
    // The window's vault and keychain commands.
    {Status::PathMissing, wxTRANSLATE("Directory Does Not Exist"), wxTRANSLATE("The directory %S does not exist."), "",
     LogKind::None, ""},
    {Status::CreateDirFailed, wxTRANSLATE("Could Not Create Directory"),
     wxTRANSLATE("Could not create the directory %S%R"), "", LogKind::None, ""},
    {Status::OpenDirFailed, wxTRANSLATE("Could Not Open Directory"), wxTRANSLATE("Could not open the directory %S%R"),
     "", LogKind::None, ""},
    {Status::IndexFailed, wxTRANSLATE("Could Not Create File"), wxTRANSLATE("Could not create the vault config file%R"),
     "", LogKind::None, ""},
    {Status::CurrentMissing, kVaultMissing, wxTRANSLATE("Cannot locate the current vault's directory."), "",
     LogKind::None, ""},
    {Status::DropboxMissing, kVaultMissing, wxTRANSLATE("Cannot locate the Dropbox vault's directory."), "",
     LogKind::None, ""},
    {Status::AlreadyMoved, wxTRANSLATE("Already Moved"), wxTRANSLATE("Keychain has already been moved"), "",
     LogKind::None, ""},
    {Status::MoveFailed, wxTRANSLATE("Could Not Move Keychain"), "%X", "", LogKind::None, ""},
    {Status::ExportNeedKey, kNeedKey, wxTRANSLATE("You need to select a key to be exported"), "", LogKind::None, ""},
    // ferroxctl words these apart from the window's boxes about the same folders.
    {Status::VaultUnopened, "", wxTRANSLATE("Cannot open vault: %S%R"), "", LogKind::None, ""},
    {Status::OutputNotFolder, "", wxTRANSLATE("Not a directory: %S%R"), "", LogKind::None, ""},
    {Status::FolderRefused, kCannot, "%X", "", LogKind::None, ""},
    // The summaries word these themselves (DescribeBatch and the others).
    {Status::SomeFailed, "", "", "", LogKind::None, ""},
    {Status::Asks, "", "", "", LogKind::None, ""},
}};
// The array's length comes from Status::Count, so the compiler alone would accept too few rows and
// fill the rest with null texts. DescribeFull indexes by the status's value, so a swapped pair
// would word one failure as another.
static_assert(wording::InOrder(kStatusRows), "the statuses' rows stand in the order of Status, one per value");

// The sentence column stays empty here: what is asked stands in the question column alone, and an
// outcome made from these rows has an empty sentence.
constexpr std::array<Row<Question>, static_cast<size_t>(Question::Count)> kQuestionRows = {{
    {Question::NotVaultYet, wxTRANSLATE("Not a Vault Yet"), "",
     wxTRANSLATE("%S holds files but no vault.conf: it is not a vault yet, and its files would be listed as vault "
                 "files.  Do you want to use it as a vault anyway?  (No: pick another folder.)"),
     LogKind::None, "", Default::No},
    // Keeps Yes as the default, as it always had (so do Forget Vault? and
    // Move Keychain's question).
    {Question::CreateVault, wxTRANSLATE("Create Vault?"), "",
     wxTRANSLATE("I would like to create a directory at %S.  May I?"), LogKind::None, ""},
    // A file deleted by a stray Return is lost: No is the default.
    {Question::DeleteFile, wxTRANSLATE("Delete File?"), "",
     wxTRANSLATE("Are you sure you want to delete %S from your vault?"), LogKind::None, "", Default::No},
    {Question::ForgetVault, wxTRANSLATE("Forget Vault?"), "",
     wxTRANSLATE("Are you sure you want to forget the current vault?"), LogKind::None, ""},
    {Question::MoveKeychain, wxTRANSLATE("Are You Sure?"), "",
     wxTRANSLATE("Moving the Keychain file moves the entire theFerrox config to the same folder as theFerrox "
                 "program.\nAre you sure you want to do this?"),
     LogKind::None, ""},
}};
static_assert(wording::InOrder(kQuestionRows), "the questions' rows stand in the order of Question, one per value");

// Notices report something that went well, so Describe gives them Status::Ok and they need no
// subject.
constexpr std::array<Row<Notice>, static_cast<size_t>(Notice::Count)> kNoticeRows = {{
    {Notice::Decrypted, kSuccess, wxTRANSLATE("File has been successfully decrypted"), "", LogKind::None, ""},
    {Notice::Deleted, kSuccess, wxTRANSLATE("File has been successfully deleted"), "", LogKind::None, ""},
}};
static_assert(wording::InOrder(kNoticeRows), "the notices' rows stand in the order of Notice, one per value");

// The summaries' captions and the words they end with; their lines with a
// count are written where they are used, each with its words for one and for
// many (wxPLURAL; the same where the line reads right for both in English).
// In them %I is a count, %T the number of files in all.
constexpr const char kEncryptedCaption[] = wxTRANSLATE("Encrypting Finished");
constexpr const char kDecryptedCaption[] = wxTRANSLATE("Decrypting Finished");
constexpr const char kCheckedCaption[] = wxTRANSLATE("Check Finished");
// A list of names in the summary stops after this many, with "and %I more".
constexpr size_t kCheckNamesShown = 20;
constexpr const char kDeleteFilesCaption[] = wxTRANSLATE("Delete Files?");
constexpr const char kDeleteSummaryCaption[] = wxTRANSLATE("Files Deleted");

// Added by DescribeVaultMissing only when there is a folder to name.
constexpr const char kLookedFor[] = wxTRANSLATE("It was looked for at %S.");
constexpr const char kWaysOn[] = wxTRANSLATE("To go on, choose File \u203a Add Vault to pick a folder for your vault, "
                                             "or File \u203a Reset Dropbox Path to pick your Dropbox folder.");

// `text` (one of wxPLURAL's) with %I filled in with `n`.
wxString CountLine(const wxString& text, size_t n)
{
    // wxPLURAL has already translated the text and picked its form, so there is no Tr here. The
    // caller must pass the same number to both, or the noun will not fit the count. The total is 0
    // because these texts hold no %T.
    return Counted(text, n, 0);
}

// A row worded about `subject`.
template <class Id>
Outcome Worded(const Row<Id>& row, Status status, const wxString& subject, const wxString& detail, uint64_t got = 0,
               int code = 0)
{
    // Every outcome that comes from a table row is built here. Each text is translated first and
    // filled in afterwards, because the catalogue knows the text with its placeholders and a
    // translation may put them in another order.
    const wxString shown = PrintableName(subject);
    Outcome o;
    o.status = status;
    o.caption = Tr(row.caption);
    o.sentence = Fill(Tr(row.sentence), subject, shown, detail, got, code);
    o.question = Fill(Tr(row.question), subject, shown, detail, got, code);
    o.noDefault = row.answer == Default::No;
    o.log = row.log;
    o.logLine = Fill(Tr(row.logLine), subject, shown, detail, got, code);
    // Subject and detail are kept raw beside the finished texts: CommandLine compares them with
    // the text to see whether it names them already.
    o.subject = subject;
    o.detail = detail;
    return o;
}

// Carries the byte count and the error code that only some rows use: %N in ShortFile, %C in the
// EAX rows. The status must be below Status::Count, as nothing checks the index.
Outcome DescribeFull(Status status, const wxString& subject, const wxString& detail, uint64_t got, int code)
{
    return Worded(kStatusRows[static_cast<size_t>(status)], status, subject, detail, got, code);
}

// Outcomes both directions word alike; Unprocessed for the others.
Status CommonStatus(VaultStatus status)
{
    // DescribeEncrypt and DescribeDecrypt call this first and then let their own switch replace
    // the status where the direction matters. A failed rename reads as a failed write, and a key
    // text that cannot be used reads as a failed hash.
    switch (status) {
    case VaultStatus::Ok: return Status::Ok;
    case VaultStatus::Cancelled: return Status::Cancelled;
    case VaultStatus::OpenSource: return Status::OpenSource;
    case VaultStatus::OpenTarget: return Status::OpenTarget;
    case VaultStatus::WriteTarget:
    case VaultStatus::Rename: return Status::WriteTarget;
    case VaultStatus::Hash:
    case VaultStatus::BadKeyText: return Status::Hash;
    case VaultStatus::EaxInit: return Status::EaxInit;
    // Also the answer for a status that only one direction words, so Unprocessed is not final
    // until the caller's switch has run. A VaultStatus added without a case in either place
    // reaches the user as "Unable to process file".
    default: return Status::Unprocessed;
    }
}

// A failure's line in a summary: the file's name and its sentence (or its log line).
wxString FailureLine(const BatchFailure& f)
{
    const Outcome& why = f.outcome;
    // A refused folder's sentence names it already.
    if (why.status == Status::FolderRefused)
        return why.sentence;
    // Failures inside the encryption library have no sentence, so their log line stands in, as in
    // "a.txt: Unable to finish EAX encryption".
    return PrintableName(f.name) + ": " + (why.sentence.empty() ? why.logLine : why.sentence);
}

// "\nand 3 more" after a list of `listed` names of which kCheckNamesShown are shown.
wxString More(size_t listed)
{
    // Below kCheckNamesShown this unsigned subtraction wraps to a huge number, but the value is
    // used only when more names are listed than shown. 20 names give an empty string, 21 give "and
    // 1 more" on a line of its own.
    const size_t more = listed - kCheckNamesShown;
    return listed > kCheckNamesShown ? "\n" + CountLine(wxPLURAL("and %I more", "and %I more", more), more)
                                     : wxString();
}

} // namespace

// Passes 0 for the byte count and the error code. Results that carry real ones are worded by
// DescribeEncrypt and DescribeDecrypt instead.
Outcome Describe(Status status, const wxString& subject, const wxString& detail)
{
    return DescribeFull(status, subject, detail, 0, 0);
}

// The status is Asks whatever the question, so a caller can tell from it that an answer is wanted,
// but not which question was put.
Outcome Describe(Question question, const wxString& subject)
{
    return Worded(kQuestionRows[static_cast<size_t>(question)], Status::Asks, subject, wxString());
}

Outcome Describe(Notice notice)
{
    return Worded(kNoticeRows[static_cast<size_t>(notice)], Status::Ok, wxString(), wxString());
}

// Skipped and cancelled files get their own lines but leave the status Ok; only a failure or
// `faulty` makes it SomeFailed. `faulty` lets the caller report a problem that is not in the list
// of failures.
Outcome DescribeBatch(bool encrypting, size_t done, size_t skipped, const std::vector<BatchFailure>& failed,
                      size_t notStarted, const std::vector<wxString>& leftOut, bool faulty)
{
    // Each file of the batch has to be in exactly one of these four groups. With 3 done, 1
    // skipped, 1 failed and 2 not started the text begins "3 of 7 files encrypted". Entries in
    // leftOut are not part of the total.
    const size_t total = done + skipped + failed.size() + notStarted;
    Outcome o;
    o.status = failed.empty() ? Status::Ok : Status::SomeFailed;
    o.caption = Tr(encrypting ? kEncryptedCaption : kDecryptedCaption);
    // The first line's noun goes with the total: "1 of 1 file encrypted".
    wxString text = Counted(encrypting ? wxPLURAL("%I of %T file encrypted", "%I of %T files encrypted", total)
                                       : wxPLURAL("%I of %T file decrypted", "%I of %T files decrypted", total),
                            done, total);
    if (skipped > 0)
        text += "\n"
                + CountLine(wxPLURAL("%I skipped (kept the existing file)", "%I skipped (kept the existing file)",
                                     skipped),
                            skipped);
    if (notStarted > 0)
        text += "\n"
                + CountLine(wxPLURAL("%I not done (cancelled)", "%I not done (cancelled)", notStarted), notStarted);
    // This list is not cut at kCheckNamesShown as the lists of a vault check are: a failure is
    // named here however many there are.
    if (!failed.empty()) {
        text += "\n" + CountLine(wxPLURAL("%I failed:", "%I failed:", failed.size()), failed.size());
        for (const BatchFailure& f : failed)
            text += "\n" + FailureLine(f);
    }
    // These lines come ready worded and are added as they are, so any path in them must already be
    // printable. On their own they do not change the status.
    if (!leftOut.empty()) {
        text += "\n" + CountLine(wxPLURAL("%I left out of the folders:", "%I left out of the folders:", leftOut.size()),
                                 leftOut.size());
        for (const wxString& line : leftOut)
            text += "\n" + line;
    }
    // Comes after the status was set from the failures and can only turn it to SomeFailed, never
    // back to Ok.
    if (faulty)
        o.status = Status::SomeFailed;
    o.sentence = text;
    return o;
}

// Puts each result into exactly one group, which DescribeCheck needs because it adds the groups up
// to get the total. The counts of conflict copies and of files not started are not touched here;
// the caller keeps them.
void CheckTally::Add(const wxString& name, const wxString& path, const VaultResult& result)
{
    switch (result.status) {
    case VaultStatus::Ok: ++fine; break;
    // keyMissing counts files while keysNeeded holds each key name once, in the order first met:
    // three files that need "Old" add 3 to the count and one name to the list. A result without a
    // key name is counted but adds no name.
    case VaultStatus::NoKey:
    case VaultStatus::KeyMissing:
        ++keyMissing;
        if (!result.key.empty() && std::find(keysNeeded.begin(), keysNeeded.end(), result.key) == keysNeeded.end())
            keysNeeded.push_back(result.key);
        break;
    // The pair is the file's name, then the key's; DescribeCheck reads them back in that order.
    case VaultStatus::AuthFailed: wrongKey.emplace_back(name, result.key); break;
    case VaultStatus::Damaged:
    case VaultStatus::ShortHeader: damaged.push_back(name); break;
    // Whatever has no group of its own is worded at once, while the result is at hand. The name is
    // kept for the start of the line, and the path is the source the sentence speaks of. The
    // target is empty, as none is given to a check.
    default: unreadable.push_back({name, DescribeDecrypt(result, path, wxString())}); break;
    }
}

Outcome DescribeCheck(const CheckTally& tally)
{
    // Conflict copies are left out of the sum because they already stand in one of the groups;
    // adding them would count them twice. With 8 fine, 1 without its key, 1 damaged and 2 conflict
    // copies the text begins "8 of 10 files are fine".
    const size_t total = tally.fine + tally.keyMissing + tally.wrongKey.size() + tally.damaged.size()
                         + tally.unreadable.size() + tally.notStarted;
    Outcome o;
    // A cancel or conflict copies alone are no fault of the vault's files.
    const bool faults =
        tally.keyMissing > 0 || !tally.wrongKey.empty() || !tally.damaged.empty() || !tally.unreadable.empty();
    o.status = faults ? Status::SomeFailed : Status::Ok;
    o.caption = Tr(kCheckedCaption);
    wxString text = Counted(wxPLURAL("%I of %T file is fine", "%I of %T files are fine", total), tally.fine, total);
    if (tally.keyMissing > 0) {
        text += "\n" + CountLine(wxPLURAL("%I not checked: its key is not in the keychain",
                                         "%I not checked: their key is not in the keychain", tally.keyMissing),
                                tally.keyMissing);
        // The names they need: "(keys needed: "Old", "Gone")".
        if (!tally.keysNeeded.empty()) {
            // Each name is made printable and quoted on its own before joining, so the commas and
            // quotes between the names are not taken for part of a name.
            wxString names;
            for (size_t i = 0; i < tally.keysNeeded.size() && i < kCheckNamesShown; ++i)
                names += (i ? ", \"" : "\"") + PrintableName(tally.keysNeeded[i]) + "\"";
            // More starts with a line break, which Mid(1) drops so that the remark stays inside
            // the brackets: 23 keys end with ", and 3 more".
            if (tally.keysNeeded.size() > kCheckNamesShown)
                names += ", " + More(tally.keysNeeded.size()).Mid(1);
            text += Counted(wxPLURAL(" (key needed: %S)", " (keys needed: %S)", tally.keysNeeded.size()), 0, 0, &names);
        }
    }
    if (!tally.wrongKey.empty()) {
        text += "\n"
                + CountLine(
                    wxPLURAL("%I does not open with your key of the name it stores (another key of that name?):",
                             "%I do not open with your key of the name they store (another key of that name?):",
                             tally.wrongKey.size()),
                    tally.wrongKey.size());
        // Stops at kCheckNamesShown lines, while the count above and the call to More below use
        // the full size, so the numbers still add up when the list is cut.
        for (size_t i = 0; i < tally.wrongKey.size() && i < kCheckNamesShown; ++i) {
            const wxString& key = tally.wrongKey[i].second;
            text += "\n" + PrintableName(tally.wrongKey[i].first);
            // A result may come without a key name; the brackets are then left out rather than
            // shown with empty quotes.
            if (!key.empty()) {
                const wxString shown = PrintableName(key);
                text += Counted(_(" (key \"%S\")"), 0, 0, &shown);
            }
        }
        text += More(tally.wrongKey.size());
    }
    if (!tally.damaged.empty()) {
        text += "\n" + CountLine(wxPLURAL("%I damaged:", "%I damaged:", tally.damaged.size()), tally.damaged.size());
        for (size_t i = 0; i < tally.damaged.size() && i < kCheckNamesShown; ++i)
            text += "\n" + PrintableName(tally.damaged[i]);
        text += More(tally.damaged.size());
    }
    // These entries already hold an outcome, so FailureLine adds the reason for each, where the
    // lists above give names alone.
    if (!tally.unreadable.empty()) {
        text += "\n" + CountLine(wxPLURAL("%I could not be read:", "%I could not be read:", tally.unreadable.size()),
                                tally.unreadable.size());
        for (size_t i = 0; i < tally.unreadable.size() && i < kCheckNamesShown; ++i)
            text += "\n" + FailureLine(tally.unreadable[i]);
        text += More(tally.unreadable.size());
    }
    // Says "among them" because these files are counted in the lines above as well.
    if (tally.conflictCopies > 0)
        text += "\n"
                + CountLine(
                    wxPLURAL("%I conflict copy among them", "%I conflict copies among them", tally.conflictCopies),
                    tally.conflictCopies);
    if (tally.notStarted > 0)
        text += "\n"
                + CountLine(wxPLURAL("%I not checked (cancelled)", "%I not checked (cancelled)", tally.notStarted),
                            tally.notStarted);
    o.sentence = text;
    return o;
}

// Meant for statuses such as CurrentMissing and DropboxMissing, whose sentence names no folder;
// that is why the folder gets a line of its own here.
Outcome DescribeVaultMissing(Status status, const wxString& dir)
{
    Outcome o = Describe(status, dir);
    // With a folder, an empty line sets the place apart from the sentence. Without one the line is
    // dropped, since it would name nothing, and the advice follows directly.
    if (!dir.empty())
        o.sentence += "\n\n" + Fill(Tr(kLookedFor), dir, PrintableName(dir), wxString());
    o.sentence += "\n" + Tr(kWaysOn);
    return o;
}

Outcome DescribeDeleteQuestion(const std::vector<wxString>& names)
{
    Outcome o;
    o.status = Status::Asks;
    o.caption = Tr(kDeleteFilesCaption);
    // Both forms are the same in English, but they still go through wxPLURAL because another
    // language may need a different one for each number. The line break at the end, with the one
    // before each name, leaves an empty line above the list.
    wxString text = CountLine(wxPLURAL("Are you sure you want to delete these %I files from your vault?  "
                                         "They go to the trash, from where the file manager restores them.",
                                         "Are you sure you want to delete these %I files from your vault?  "
                                         "They go to the trash, from where the file manager restores them.",
                                         names.size()),
                                names.size()) + "\n";
    // With 25 names, 20 are listed and More adds "and 5 more", so the question stays short enough
    // to read.
    for (size_t i = 0; i < names.size() && i < kCheckNamesShown; ++i)
        text += "\n" + PrintableName(names[i]);
    text += More(names.size());
    // The same text goes into both fields, so code that reads only the sentence, as CommandLine
    // does, finds it too.
    o.question = text;
    o.sentence = text;
    // Set by hand because this question has no table row whose default Worded could copy. It keeps
    // a stray Return from deleting the files.
    o.noDefault = true;
    return o;
}

// Files moved to the trash and files deleted for good are counted apart, because only the first
// can still be restored.
Outcome DescribeDeleted(size_t trashed, size_t removed, const std::vector<BatchFailure>& failed)
{
    Outcome o;
    o.status = failed.empty() ? Status::Ok : Status::SomeFailed;
    o.caption = Tr(kDeleteSummaryCaption);
    wxString text;
    // Any of the counts can be 0, so no line is sure to come first. The break is put in front of a
    // line only when there is text already; if nothing was deleted and nothing failed, the
    // sentence stays empty.
    const auto line = [&text](const wxString& more) { text += (text.empty() ? "" : "\n") + more; };
    if (trashed > 0)
        line(CountLine(wxPLURAL("%I file moved to the trash", "%I files moved to the trash", trashed), trashed));
    if (removed > 0)
        line(CountLine(wxPLURAL("%I file deleted for good", "%I files deleted for good", removed), removed));
    if (!failed.empty()) {
        line(CountLine(wxPLURAL("%I could not be deleted:", "%I could not be deleted:", failed.size()), failed.size()));
        // Reads the outcome's sentence directly, without FailureLine's step back to the log line,
        // so each failure handed in needs a sentence, as DeleteFailed has.
        for (size_t i = 0; i < failed.size() && i < kCheckNamesShown; ++i)
            text += "\n" + PrintableName(failed[i].name) + ": " + failed[i].outcome.sentence;
        text += More(failed.size());
    }
    o.sentence = text;
    return o;
}

// Makes one text for the terminal, where there is no caption or box to show what it is about:
// subject and detail are added when the words leave them out.
wxString Outcome::CommandLine() const
{
    wxString text = sentence.empty() ? logLine : sentence;
    const wxString shown = PrintableName(subject);
    // Looks for both forms because %S puts in the printable subject and %X the raw one. "File
    // failed authentication" about "/v/a.txt" becomes "File failed authentication: /v/a.txt",
    // while a sentence that names the file stays as it is.
    if (!subject.empty() && !text.Contains(shown) && !text.Contains(subject))
        text += ": " + shown;
    // A row with %R already ends in ": " and the detail, so the reason is not repeated in
    // brackets. Nor is it added when the text came from the log line.
    if (!detail.empty() && !sentence.empty() && !text.EndsWith(": " + detail))
        text += " (" + detail + ")";
    return text;
}

// The words depend on the direction: the same VaultStatus can mean one thing for a plain file
// being read and another for a vault file, so DescribeDecrypt has its own switch.
Outcome DescribeEncrypt(const VaultResult& r, const wxString& source, const wxString& destination)
{
    Status status = CommonStatus(r.status);
    // The file being written is the usual subject; the cases below that are about the file being
    // read change it.
    wxString subject = destination;
    switch (r.status) {
    case VaultStatus::OpenSource: subject = source; break;
    case VaultStatus::NotRegular: status = Status::NotRegular; subject = source; break;
    case VaultStatus::NoKey:
    // What is missing is a key and not a file, so the subject is cleared and CommandLine adds no
    // path to the line.
    case VaultStatus::KeyMissing: status = Status::KeyNotFound; subject.clear(); break;
    case VaultStatus::SameFile: status = Status::InVault; subject = source; break;
    // One VaultStatus covers both steps of the random generator. An error code means that setting
    // it up failed, a code of 0 that reading the IV from it did.
    case VaultStatus::Prng: status = r.code != 0 ? Status::PrngSetup : Status::PrngRead; break;
    case VaultStatus::ReadSource:
    // While encrypting, the short read concerns the plain source, so it is an ordinary read error.
    // DescribeDecrypt words the same status as a damaged vault file.
    case VaultStatus::ShortHeader: status = Status::ReadSource; subject = source; break;
    case VaultStatus::Eax: status = Status::EaxEncrypt; break;
    case VaultStatus::EaxDone: status = Status::EaxEncryptDone; break;
    case VaultStatus::Seek: status = Status::SeekTarget; break;
    // Another writer put a file of that name in the vault meanwhile.
    case VaultStatus::Exists: status = Status::VaultHolds; subject = destination.AfterLast('/'); break;
    default: break;
    }
    // Checked after the switch, when the status is final: "Unable to process file" should name the
    // file the user handed in, not the one that was to be written.
    if (status == Status::Unprocessed)
        subject = source;
    return DescribeFull(status, subject, r.detail, r.got, r.code);
}

Outcome DescribeDecrypt(const VaultResult& r, const wxString& source, const wxString& target)
{
    // The steps are those of DescribeEncrypt: the common status first, then this direction's own
    // cases, then the subject for whatever is left over.
    Status status = CommonStatus(r.status);
    wxString subject = target;
    switch (r.status) {
    case VaultStatus::OpenSource: subject = source; break;
    // Something that is no regular file cannot be a vault file either, so both get the same words.
    case VaultStatus::NotRegular:
    case VaultStatus::NotVaultFile: status = Status::NotVaultFile; subject = source; break;
    // The row for ShortFile shows how many bytes were read, which comes from r.got at the call of
    // DescribeFull below.
    case VaultStatus::ShortHeader: status = Status::ShortFile; subject = source; break;
    case VaultStatus::ReadSource: status = Status::ReadHeader; subject = source; break;
    case VaultStatus::NoKey:
    case VaultStatus::KeyMissing: status = Status::KeyMissing; subject = source; break;
    case VaultStatus::Eax: status = Status::EaxDecrypt; break;
    case VaultStatus::Seek: status = Status::WriteTarget; break;
    case VaultStatus::EaxDone: status = Status::EaxDecryptDone; break;
    // Both get the caption and sentence of a failed authentication, and the outcome's status no
    // longer tells them apart. The end of the method therefore looks at r.status again for the
    // damaged header.
    case VaultStatus::AuthFailed:
    case VaultStatus::Damaged: status = Status::AuthFailed; subject = source; break;
    // The target keeps its full path here, unlike the name in DescribeEncrypt, because it can lie
    // in any folder the user picked.
    case VaultStatus::Exists: status = Status::TargetExists; break;
    default: break;
    }
    if (status == Status::Unprocessed)
        subject = source;
    // The outcome is made first because the additions go after its translated sentence. For a
    // missing key named "Old" the sentence ends with (the file needs a key named "Old"); when the
    // result has no key name, that addition is left out.
    Outcome o = DescribeFull(status, subject, r.detail, r.got, r.code);
    // The key the file needs, or the one it does not open with, after the
    // words of the box.
    if (status == Status::KeyMissing && !r.key.empty())
        o.sentence += " (" + Text(Label::KeyNeeded, r.key) + ")";
    else if (status == Status::AuthFailed && !r.key.empty())
        o.sentence += ": " + Text(Label::KeyOfNameFails, r.key);
    else if (r.status == VaultStatus::Damaged)
        o.sentence += ": " + Text(Label::HeaderAltered);
    return o;
}

} // namespace fx
