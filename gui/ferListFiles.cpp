// SPDX-License-Identifier: Apache-2.0
// The file list's vault-file operations: encrypting into the vault,
// decrypting out of it and deleting from it.  The checks and the work are the
// core vault's (core/vault/Vault.h), the words its outcome table's
// (core/vault/Outcome.h); this side asks the user's questions and shows the
// outcomes as log lines and message boxes.
#include "gui/ferList.h"

#include <sys/stat.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "gui/Activity.h"
#include "gui/PickerFolder.h"
#include "gui/ferKey.h"
#include "gui/ProgressWindow.h"
#include "core/config/Keychain.h"
#include "core/config/VaultRegistry.h"
#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultSession.h"

namespace {

// Where plaintext may not go, as the keychain holds it now: every registered
// vault's folder and the open one's, and the folder copied to other computers.
struct OutputLimits {
    std::vector<wxString> vaults;
    wxString synced;
};

OutputLimits Limits(const wxString& openDir)
{
    fx::VaultRegistry registry;
    registry.Load();
    OutputLimits limits{registry.Folders(), registry.SyncedFolder()};
    if (!openDir.empty())
        limits.vaults.push_back(openDir);
    return limits;
}

// Bytes of a file, 0 when it cannot be looked at.
uint64_t SizeOf(const wxString& path)
{
    struct stat st;
    return ::stat(fx::OsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// The answers of a batch to the replace question so far.
enum class ReplaceAll { Ask, Yes, No };

// "Replace File?" inside a batch: Yes, No, "Yes to all", "No to all"; No is
// the default, and Escape or the close box answer "No to all".  True to replace.
bool AskReplace(wxWindow* parent, const fx::Outcome& question, ReplaceAll& all)
{
    if (all != ReplaceAll::Ask)
        return all == ReplaceAll::Yes;
    wxMessageDialog dialog(parent, question.question, question.caption,
                           wxYES_NO | wxCANCEL | wxHELP | wxNO_DEFAULT | wxICON_QUESTION);
    dialog.SetYesNoCancelLabels(wxID_YES, wxID_NO, fx::NoToAllLabel());
    dialog.SetHelpLabel(fx::YesToAllLabel());
    switch (dialog.ShowModal()) {
    case wxID_YES: return true;
    case wxID_HELP: all = ReplaceAll::Yes; return true;
    case wxID_CANCEL: all = ReplaceAll::No; return false;
    default: return false;
    }
}

} // namespace

void ferList::Report(const fx::Outcome& outcome)
{
    switch (outcome.log) {
    case fx::LogKind::Warning: wxLogWarning("%s", outcome.logLine); break;
    case fx::LogKind::Error: wxLogError("%s", outcome.logLine); break;
    case fx::LogKind::None: break;
    }
    if (!outcome.caption.empty())
        wxMessageBox(outcome.sentence, outcome.caption, wxOK | wxICON_EXCLAMATION, this);
}

bool ferList::Ask(const fx::Outcome& question)
{
    // No is the default: a stray Return keeps the existing file.
    return wxMessageBox(question.question, question.caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this)
           == wxYES;
}

bool ferList::AddFile(const wxString& path, const wxString& keyName)
{
    fx::Vault vault = session_.View();
    const fx::Outcome refusal = vault.CheckAdd(path, keyName);
    if (!refusal.ok()) {
        Report(refusal);
        return false;
    }
    const wxString fileName = fx::BaseName(path);
    const bool replace = vault.Holds(fileName);
    if (replace && !Ask(fx::Say(fx::Said::VaultHolds, fileName)))
        return false;

    const wxString destination = vault.PathOf(fileName);
    // A copy: the progress window runs events, and the key list may read the
    // keychain again meanwhile.
    const std::optional<fx::KeyRecord> key = keyList_ ? keyList_->FindKey(keyName) : std::nullopt;
    fx::Outcome result;
    {
        ProgressWindow progress(this, "Encrypting", "Encrypting File: " + destination);
        result = vault.Add(path, key ? &*key : nullptr, &progress, replace);
    }
    if (!result.ok()) {
        Report(result);
        return false;
    }

    // The new vault file replaces one of the same name: refresh that row.
    const int row = FindRow(fileName);
    if (row >= 0) {
        RecordAt(row)->keyName = keyName;
        RefreshRow(row);
    } else {
        AppendRow(destination, fileName, keyName);
    }
    SortRows();

    if (fx::VaultIndex* index = session_.Index())
        index->Save();
    return true;
}

void ferList::AddFiles(const wxArrayString& paths, const wxString& keyName)
{
    if (paths.empty())
        return;
    if (paths.size() == 1)
        AddFile(paths[0], keyName);
    else
        AddBatch(paths, keyName);
}

void ferList::ShowSummary(const fx::Outcome& summary)
{
    const long icon = summary.ok() ? wxICON_INFORMATION : wxICON_EXCLAMATION;
    wxMessageBox(summary.sentence, summary.caption, wxOK | icon, this);
}

void ferList::AddBatch(const wxArrayString& paths, const wxString& keyName)
{
    // The vault, its index and the key are fixed now, for the whole batch;
    // the key is checked once.  The index stays: no vault can be opened
    // while this command runs.
    fx::Vault vault = session_.View();
    fx::VaultIndex* index = session_.Index();
    if (keyName.empty()) {
        Report(fx::Say(fx::Said::NeedKey));
        return;
    }
    if (!vault.IsOpen()) {
        Report(fx::Say(fx::Said::NoVault));
        return;
    }
    // A copy, kept across the progress window and the questions.
    const std::optional<fx::KeyRecord> key = keyList_ ? keyList_->FindKey(keyName) : std::nullopt;
    if (!key) {
        Report(fx::Say(fx::Said::KeyNotFound, keyName));
        return;
    }

    const size_t total = paths.size();
    std::vector<uint64_t> sizes;
    uint64_t range = total;
    for (const wxString& path : paths) {
        sizes.push_back(SizeOf(path));
        range += sizes.back();
    }

    size_t done = 0, skipped = 0, started = 0;
    std::vector<fx::BatchFailure> failed;
    // Files written but not yet flushed and renamed into place.
    std::vector<wxString> waiting;
    const auto commit = [&]() {
        const std::vector<fx::Outcome> lost = vault.Commit();
        for (const wxString& name : waiting) {
            const wxString destination = vault.PathOf(name);
            bool ok = true;
            for (const fx::Outcome& o : lost)
                if (o.subject == destination || (o.said == fx::Said::VaultHolds && o.subject == name)) {
                    failed.push_back({name, o});
                    ok = false;
                }
            if (!ok)
                continue;
            ++done;
            const int row = FindRow(name);
            if (row >= 0) {
                RecordAt(row)->keyName = keyName;
                RefreshRow(row);
            } else {
                AppendRow(destination, name, keyName);
            }
        }
        waiting.clear();
    };

    {
        BatchProgress progress(this, "Encrypting", range);
        vault.BeginBatch();
        ReplaceAll all = ReplaceAll::Ask;
        for (size_t i = 0; i < total; ++i) {
            const wxString& path = paths[i];
            const wxString name = fx::BaseName(path);
            if (!progress.StartFile(fx::BatchLine(true, i + 1, total, name), sizes[i]))
                break;
            ++started;
            const fx::Outcome refusal = vault.CheckAdd(path, keyName);
            if (!refusal.ok()) {
                failed.push_back({name, refusal});
                progress.FinishFile();
                continue;
            }
            const bool replace = vault.Holds(name);
            if (replace && !AskReplace(progress.Dialog(), fx::Say(fx::Said::VaultHolds, name), all)) {
                ++skipped;
                progress.FinishFile();
                continue;
            }
            const fx::Outcome result = vault.Add(path, &*key, &progress, replace);
            progress.FinishFile();
            if (result.cancelled()) {
                --started;  // the cancelled file counts as not started: nothing of it remains
                break;
            }
            if (!result.ok()) {
                failed.push_back({name, result});
                continue;
            }
            waiting.push_back(name);
            if (vault.CommitDue())
                commit();
        }
        // What was finished is kept, also after a cancel.
        commit();
        progress.Close();
    }
    if (index)
        index->Save();
    else
        wxLogWarning("No vault config file present");
    SortRows();
    ShowSummary(fx::BatchSummary(true, done, skipped, failed, total - started));
}

void ferList::OnItemActivated(wxListEvent& event)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    if (const FileRecord* record = RecordAt(event.GetIndex()))
        SaveDecrypted(*record);
}

void ferList::DecryptSelected()
{
    // Copies: the dialogs below run events.
    std::vector<FileRecord> files;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (const FileRecord* record = RecordAt(row))
            files.push_back(*record);
    if (files.size() == 1) {
        SaveDecrypted(files[0]);
    } else if (files.size() > 1) {
        DecryptBatch(files);
    }
}

fx::KeyLookup ferList::KeyLookup() const
{
    // The records handed out are copies that live as long as the lookup, so
    // a re-read of the keychain while a decrypt runs frees none of them.
    auto held = std::make_shared<std::deque<fx::KeyRecord>>();
    return [this, held](const std::string& stored) {
        std::vector<const fx::KeyRecord*> found;
        if (!keyList_)
            return found;
        for (fx::KeyRecord& record : keyList_->Candidates(stored)) {
            held->push_back(std::move(record));
            found.push_back(&held->back());
        }
        return found;
    };
}

bool ferList::PickOutputFolder(wxString* dir)
{
    wxDirDialog dialog(this, "Where do you want to store the unencrypted file", PickerStartFolder(),
                       wxDD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *dir = dialog.GetPath();
    RememberPickerFolder(*dir);
    return true;
}

void ferList::DecryptBatch(const std::vector<FileRecord>& files)
{
    // The output folder is chosen once and fixed for the whole batch.
    wxString dir;
    if (!PickOutputFolder(&dir))
        return;
    const OutputLimits limits = Limits(VaultDir());
    const std::vector<wxString>& vaults = limits.vaults;
    // The refusals of the folder itself are made once, for every file.
    if (fx::AtOrBelow(dir, vaults)) {
        Report(fx::Say(fx::Said::IntoVault, dir));
        return;
    }
    if (fx::AtOrBelow(dir, {limits.synced}) && !Ask(fx::Say(fx::Said::SyncedOutput, dir)))
        return;

    const fx::KeyLookup lookup = KeyLookup();
    const size_t total = files.size();
    std::vector<uint64_t> sizes;
    uint64_t range = total;
    for (const FileRecord& file : files) {
        sizes.push_back(SizeOf(file.fullPath));
        range += sizes.back();
    }
    size_t done = 0, skipped = 0, started = 0;
    std::vector<fx::BatchFailure> failed;
    {
        BatchProgress progress(this, "Decrypting", range);
        ReplaceAll all = ReplaceAll::Ask;
        for (size_t i = 0; i < total; ++i) {
            const FileRecord& file = files[i];
            if (!progress.StartFile(fx::BatchLine(false, i + 1, total, file.fileName), sizes[i]))
                break;
            ++started;
            const fx::Outcome check = fx::Vault::CheckExtract(file.fullPath, dir, vaults, false);
            bool replace = false;
            if (check.said == fx::Said::TargetExists) {
                if (!AskReplace(progress.Dialog(), check, all)) {
                    ++skipped;
                    progress.FinishFile();
                    continue;
                }
                replace = true;
            } else if (!check.ok()) {
                failed.push_back({file.fileName, check});
                progress.FinishFile();
                continue;
            }
            const fx::Outcome result = fx::Vault::Extract(file.fullPath, dir, vaults, replace, lookup, &progress);
            progress.FinishFile();
            if (result.cancelled()) {
                --started;  // nothing of the cancelled file remains
                break;
            }
            if (result.ok())
                ++done;
            else
                failed.push_back({file.fileName, result});
        }
        progress.Close();
    }
    ShowSummary(fx::BatchSummary(false, done, skipped, failed, total - started));
}

void ferList::SaveDecrypted(const FileRecord& record)
{
    // Copy: the record belongs to a row, and the dialogs below run events.
    const FileRecord file = record;
    wxString dir;
    if (!PickOutputFolder(&dir))
        return;
    const OutputLimits limits = Limits(VaultDir());
    const std::vector<wxString>& vaults = limits.vaults;
    const fx::Outcome refusal = fx::Vault::CheckExtract(file.fullPath, dir, vaults, true);
    if (!refusal.ok()) {
        Report(refusal);
        return;
    }
    // The Dropbox folder is copied to other computers: plaintext there is asked for.
    if (fx::AtOrBelow(dir, {limits.synced}) && !Ask(fx::Say(fx::Said::SyncedOutput, dir)))
        return;
    const fx::Outcome exists = fx::Vault::CheckExtract(file.fullPath, dir, vaults, false);
    if (exists.said == fx::Said::TargetExists && !Ask(exists))
        return;
    if (DecryptTo(file.fullPath, dir, vaults))
        wxMessageBox("File has been successfully decrypted", "Success", wxOK | wxICON_INFORMATION, this);
}

bool ferList::DecryptTo(const wxString& source, const wxString& dir, const std::vector<wxString>& vaults)
{
    const fx::KeyLookup lookup = KeyLookup();
    const wxString target = fx::TrimDir(dir) + "/" + fx::BaseName(source);
    fx::Outcome result;
    {
        ProgressWindow progress(this, "Decrypting", "Decrypting File: " + target);
        result = fx::Vault::Extract(source, dir, vaults, true, lookup, &progress);
    }
    if (result.ok())
        return true;
    Report(result);
    return false;
}

void ferList::OnListKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (code != WXK_BACK && code != WXK_DELETE) {
        event.Skip();
        return;
    }
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        const wxString name = GetItemText(row, 0);
        const FileRecord* record = RecordAt(row);
        const wxString fullPath = record ? record->fullPath : VaultDir() + "/" + name;
        const int answer = wxMessageBox("Are you sure you want to delete " + name + " from your vault?",
                                        "Delete File?", wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES)
            return;
        // The rows may have moved while the question was open: the file's row now.
        row = FindRow(name);
        if (row < 0)
            return;
        const fx::Outcome removed = fx::Vault(fx::ParentDir(fullPath), session_.Index()).Remove(name);
        if (!removed.ok()) {
            Report(removed);
            return;
        }
        wxMessageBox("File has been successfully deleted", "Success", wxOK | wxICON_INFORMATION, this);
        DeleteItem(row);  // releases the row's record
    }
}
