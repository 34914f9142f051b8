// SPDX-License-Identifier: Apache-2.0
#include "gui/FileCommands.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "core/config/Keychain.h"
#include "core/io/Paths.h"
#include "core/vault/Batch.h"
#include "core/vault/OutputLimits.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultSession.h"
#include "gui/Activity.h"
#include "gui/Ask.h"
#include "gui/KeySnapshot.h"
#include "gui/PickerFolder.h"
#include "gui/ProgressWindow.h"
#include "gui/SummaryDialog.h"
#include "gui/ferList.h"

namespace {

// The window's side of a batch: one progress window over all files, the
// replace question with "Yes to all" and "No to all", and `done` for each
// file that is finished.
class WindowBatch : public fx::BatchFront {
public:
    explicit WindowBatch(wxWindow* parent, std::function<void(const wxString&)> done = {})
        : parent_(parent), done_(std::move(done))
    {
    }
    void Begin(const wxString& title, uint64_t range) override { progress_.emplace(parent_, title, range); }
    bool StartFile(const fx::BatchStep& step) override { return progress_->StartFile(step.line, step.size); }
    fx::ProgressObserver* Progress() override { return &*progress_; }
    void FinishFile() override { progress_->FinishFile(); }
    // The window closes before the summary box.
    void End() override
    {
        progress_->Close();
        progress_.reset();
    }
    fx::Reply Ask(const fx::Outcome& question, bool toAll) override
    {
        if (toAll)
            return AskInBatch(progress_ ? progress_->Dialog() : parent_, question);
        return ::Ask(parent_, question) ? fx::Reply::Yes : fx::Reply::No;
    }
    void Done(const wxString& name) override
    {
        if (done_)
            done_(name);
    }

private:
    wxWindow* parent_;
    std::function<void(const wxString&)> done_;
    std::optional<BatchProgress> progress_;
};

// An information box of the outcome table.
void Inform(wxWindow* parent, const fx::Outcome& outcome)
{
    wxMessageBox(outcome.sentence, outcome.caption, wxOK | wxICON_INFORMATION, parent);
}

} // namespace

FileCommands::FileCommands(ferList& list, fx::InstalledKeychain& keychain)
    : list_(list), keychain_(keychain), session_(list.Session())
{
}

void FileCommands::PickAndAdd(const wxString& keyName)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    wxFileDialog dialog(list_.GetParent(), fx::Title(fx::Label::PickAddFile), PickerStartFolder(),
                        wxEmptyString, "*", wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxArrayString paths;
    dialog.GetPaths(paths);
    if (!paths.empty())
        RememberPickerFolder(wxFileName(paths[0]).GetPath());
    AddFiles(paths, keyName);
}

void FileCommands::PickFolderAndAdd(const wxString& keyName)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    wxDirDialog dialog(list_.GetParent(), fx::Title(fx::Label::PickAddFolder), PickerStartFolder(),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString folder = dialog.GetPath();
    RememberPickerFolder(fx::ParentDir(folder));
    AddBatch(wxArrayString(1, &folder), keyName);
}

bool FileCommands::Drop(const wxArrayString& paths, const wxString& keyName)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return false;
    AddFiles(paths, keyName);
    return true;
}

void FileCommands::Report(const fx::Outcome& outcome)
{
    switch (outcome.log) {
    case fx::LogKind::Warning: wxLogWarning("%s", outcome.logLine); break;
    case fx::LogKind::Error: wxLogError("%s", outcome.logLine); break;
    case fx::LogKind::None: break;
    }
    if (!outcome.caption.empty())
        wxMessageBox(outcome.sentence, outcome.caption, wxOK | wxICON_EXCLAMATION, &list_);
}

bool FileCommands::AddFile(const wxString& path, const wxString& keyName)
{
    fx::Vault vault = session_.View();
    const fx::Outcome refusal = vault.CheckAdd(path, keyName);
    if (!refusal.ok()) {
        Report(refusal);
        return false;
    }
    const wxString fileName = fx::BaseName(path);
    const bool replace = vault.Holds(fileName);
    if (replace && !Ask(&list_, fx::Describe(fx::Status::VaultHolds, fileName)))
        return false;

    const wxString destination = vault.PathOf(fileName);
    // The keys of this command: the progress window runs events, and the
    // key list may read the keychain again meanwhile.
    const KeySnapshot keys = KeySnapshot::Take(list_.KeyList());
    fx::Outcome result;
    {
        ProgressWindow progress(&list_, fx::Title(fx::Label::Encrypting), fx::Text(fx::Label::Encrypting, destination));
        result = vault.Add(path, keys.Find(keyName), &progress, replace);
    }
    if (!result.ok()) {
        Report(result);
        return false;
    }

    ShowEncrypted(fileName, keyName);
    list_.SortRows();

    // A failed save logs it and keeps the entry for the next one.
    if (fx::VaultIndex* index = session_.Index())
        (void)index->Save();
    return true;
}

void FileCommands::ShowEncrypted(const wxString& name, const wxString& keyName)
{
    // A new vault file that replaces one of the same name refreshes its row.
    const int row = list_.FindRow(name);
    if (row >= 0) {
        list_.RecordAt(row)->keyName = keyName;
        list_.RefreshRow(row);
    } else {
        list_.AppendRow(name, keyName);
    }
}

void FileCommands::AddFiles(const wxArrayString& paths, const wxString& keyName)
{
    if (paths.empty())
        return;
    // A folder is a batch of its files, however many.
    if (paths.size() == 1 && !fx::IsDirectory(paths[0]))
        AddFile(paths[0], keyName);
    else
        AddBatch(paths, keyName);
}

void FileCommands::ShowSummary(const fx::Outcome& summary)
{
    const long icon = summary.ok() ? wxICON_INFORMATION : wxICON_EXCLAMATION;
    ShowSummaryBox(&list_, summary.sentence, summary.caption, wxOK | icon);
}

void FileCommands::AddBatch(const wxArrayString& paths, const wxString& keyName)
{
    // The vault, its index and the key are fixed now, for the whole batch.
    // The index stays: no vault can be opened while this command runs.
    fx::Vault vault = session_.View();
    if (keyName.empty() || !vault.IsOpen()) {
        Report(fx::Describe(keyName.empty() ? fx::Status::NeedKey : fx::Status::NoVault));
        return;
    }
    // Kept across the progress window and the questions.
    const KeySnapshot keys = KeySnapshot::Take(list_.KeyList());
    const fx::KeyRecord* key = keys.Find(keyName);
    if (!key) {
        Report(fx::Describe(fx::Status::KeyNotFound, keyName));
        return;
    }
    WindowBatch batch(&list_, [&](const wxString& name) { ShowEncrypted(name, keyName); });
    // A folder that is, holds or lies in any registered vault is refused.
    const std::vector<wxString> registered = fx::OutputLimits::Load(keychain_.InUse(), list_.VaultDir()).Vaults();
    const fx::BatchResult result =
        fx::EncryptBatch(vault, std::vector<wxString>(paths.begin(), paths.end()), *key, false, batch, registered);
    // A failed save logs it and keeps the entries for the next one.
    (void)session_.Index()->Save();
    list_.SortRows();
    // A folder refused as a whole, and nothing else given.
    if (!result.refusal.ok()) {
        Report(result.refusal);
        return;
    }
    ShowSummary(result.Summary());
}

void FileCommands::DecryptSelected()
{
    const auto activity = Activity::Begin();
    if (activity)
        DecryptRows(list_.SelectedRows());
}

void FileCommands::Activate(long row)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    // Enter with several rows selected decrypts them all, as the decrypt
    // button does; a double-click selects its row alone first.
    const std::vector<long> selected = list_.SelectedRows();
    DecryptRows(selected.size() > 1 ? selected : std::vector<long>{row});
}

void FileCommands::DecryptRows(const std::vector<long>& rows)
{
    // Copies: the dialogs below run events.
    std::vector<FileRecord> files;
    for (long row : rows)
        if (const FileRecord* record = list_.RecordAt(row))
            files.push_back(*record);
    if (files.size() == 1) {
        SaveDecrypted(files[0]);
    } else if (files.size() > 1) {
        DecryptBatch(files);
    }
}

bool FileCommands::PickOutputFolder(wxString* dir)
{
    wxDirDialog dialog(&list_, fx::Title(fx::Label::PickOutput), PickerStartFolder(),
                       wxDD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *dir = dialog.GetPath();
    RememberPickerFolder(*dir);
    return true;
}

void FileCommands::DecryptBatch(const std::vector<FileRecord>& files)
{
    // The output folder is chosen once and fixed for the whole batch.
    wxString dir;
    if (!PickOutputFolder(&dir))
        return;
    // Each file by its path in the vault: the rows of a folder come back as its tree.
    fx::BatchFiles sources;
    for (const FileRecord& file : files) {
        sources.sources.push_back(list_.PathOf(file));
        sources.names.push_back(file.fileName);
    }
    const KeySnapshot keys = KeySnapshot::Take(list_.KeyList());
    WindowBatch batch(&list_);
    const fx::BatchResult result = fx::DecryptBatch(
        sources, dir, fx::OutputLimits::Load(keychain_.InUse(), list_.VaultDir()), false, keys.Lookup(), batch);
    if (!result.refusal.ok()) {
        if (!result.refusal.cancelled())
            Report(result.refusal);
        return;
    }
    ShowSummary(result.Summary());
}

void FileCommands::SaveDecrypted(const FileRecord& record)
{
    // The path taken now: the record belongs to a row, and the dialogs below run events.
    const wxString source = list_.PathOf(record);
    // A file in a folder of the vault comes out with its path.
    const wxString as = record.fileName;
    wxString dir;
    if (!PickOutputFolder(&dir))
        return;
    fx::OutputLimits limits = fx::OutputLimits::Load(keychain_.InUse(), list_.VaultDir());
    fx::Outcome check = fx::CheckExtract(source, dir, limits, false, as);
    // The Dropbox folder is copied to other computers: plaintext there is asked for.
    if (check.status == fx::Status::SyncedOutput) {
        if (!Ask(&list_, check))
            return;
        limits.AllowSynced();
        check = fx::CheckExtract(source, dir, limits, false, as);
    }
    if (check.status == fx::Status::TargetExists) {
        if (!Ask(&list_, check))
            return;
    } else if (!check.ok()) {
        Report(check);
        return;
    }
    if (DecryptTo(source, dir, limits, KeySnapshot::Take(list_.KeyList()), as))
        Inform(&list_, fx::Describe(fx::Notice::Decrypted));
}

bool FileCommands::DecryptTo(const wxString& source, const wxString& dir, const fx::OutputLimits& limits,
                             const KeySnapshot& keys, const wxString& as)
{
    const fx::KeyLookup lookup = keys.Lookup();
    const wxString target = fx::TrimDir(dir) + "/" + (as.empty() ? fx::BaseName(source) : as);
    fx::Outcome result;
    {
        ProgressWindow progress(&list_, fx::Title(fx::Label::Decrypting), fx::Text(fx::Label::Decrypting, target));
        result = fx::Extract(source, dir, limits, true, lookup, &progress, as);
    }
    if (result.ok())
        return true;
    Report(result);
    return false;
}

void FileCommands::DeleteSelected()
{
    const auto activity = Activity::Begin();
    if (activity)
        DeleteRows();
}

void FileCommands::DeleteRows()
{
    // The files selected now, by name: the questions run events, and the
    // table moves its selection to a neighbour when a row goes.
    std::vector<wxString> names;
    for (long row : list_.SelectedRows())
        names.push_back(list_.RecordAt(row)->fileName);
    if (names.empty())
        return;
    // One question, for one file or for all of them.
    const fx::Outcome question =
        names.size() == 1 ? fx::Describe(fx::Question::DeleteFile, names[0]) : fx::DescribeDeleteQuestion(names);
    if (!Ask(&list_, question))
        return;

    // Into the trash; where a file's folder has none, deleting for good is
    // asked once, for that file and the rest.
    size_t trashed = 0, removed = 0;
    std::vector<fx::BatchFailure> failed;
    std::vector<wxString> kept;
    bool forGood = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const wxString& name = names[i];
        const int row = list_.FindRow(name);
        if (row < 0)
            continue;  // gone meanwhile (the folder changed)
        // The name is the file's path in the vault.
        fx::Vault vault(list_.VaultDir(), session_.Index());
        fx::Outcome result = vault.Remove(name, forGood ? fx::Vault::Removal::ForGood : fx::Vault::Removal::Trash);
        if (result.status == fx::Status::TrashUnavailable) {
            if (!Ask(&list_, result)) {
                kept.assign(names.begin() + static_cast<long>(i), names.end());
                break;
            }
            forGood = true;
            result = vault.Remove(name, fx::Vault::Removal::ForGood);
        }
        if (!result.ok()) {
            failed.push_back({name, result});
            kept.push_back(name);
            continue;
        }
        ++(forGood ? removed : trashed);
        // The rows may have moved while a question was open: the file's row now.
        list_.DeleteRow(list_.FindRow(name));  // releases the row's record
    }
    // What stays selected is what the user selected and is still there.
    list_.UnselectAll();
    for (const wxString& name : kept)
        list_.SelectRow(list_.FindRow(name));
    if (names.size() == 1) {
        if (failed.empty() && trashed + removed == 1)
            Inform(&list_, fx::Describe(fx::Notice::Deleted));
        else if (!failed.empty())
            Report(failed.front().outcome);
        return;
    }
    if (trashed + removed + failed.size() > 0)
        ShowSummary(fx::DescribeDeleted(trashed, removed, failed));
}

void FileCommands::CheckVault()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    if (list_.VaultDir().empty()) {
        Report(fx::Describe(fx::Status::NoVault));
        return;
    }
    // Copies, in name order: the progress window runs events.
    std::vector<FileRecord> files;
    for (long row = 0; row < list_.RowCount(); ++row)
        files.push_back(*list_.RecordAt(row));
    std::sort(files.begin(), files.end(),
              [](const FileRecord& a, const FileRecord& b) { return a.fileName.Cmp(b.fileName) < 0; });

    fx::CheckTally tally;
    std::vector<wxString> sources;
    for (const FileRecord& file : files) {
        if (!file.conflictOf.empty())
            ++tally.conflictCopies;
        sources.push_back(list_.PathOf(file));
    }
    // The core's check, on every processor, under one progress window that
    // can be cancelled; the keys are read once for all files.
    const KeySnapshot keys = KeySnapshot::Take(list_.KeyList());
    WindowBatch batch(&list_);
    const size_t checked = fx::VerifyBatch(list_.VaultDir(), sources, keys.Lookup(),
                                           [&](size_t i, const fx::Verdict& verdict) {
                                               tally.Add(files[i].fileName, sources[i], verdict.result);
                                           },
                                           &batch);
    tally.notStarted = files.size() - checked;
    ShowSummary(fx::DescribeCheck(tally));
}
