// SPDX-License-Identifier: Apache-2.0
// The file list's vault-file operations: encrypting into the vault,
// decrypting out of it and deleting from it.  The checks and the work are the
// core vault's (core/vault/Vault.h), the words its outcome table's
// (core/vault/Outcome.h); this side asks the user's questions and shows the
// outcomes as log lines and message boxes.
#include "gui/ferList.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "gui/Activity.h"
#include "gui/Ask.h"
#include "gui/PickerFolder.h"
#include "gui/ferKey.h"
#include "gui/ProgressWindow.h"
#include "gui/ferrox.h"
#include "core/io/Paths.h"
#include "core/vault/Batch.h"
#include "core/config/Keychain.h"
#include "core/vault/OutputLimits.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultSession.h"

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
    if (replace && !Ask(this, fx::Say(fx::Said::VaultHolds, fileName)))
        return false;

    const wxString destination = vault.PathOf(fileName);
    // A copy: the progress window runs events, and the key list may read the
    // keychain again meanwhile.
    const std::optional<fx::KeyRecord> key = keyList_ ? keyList_->FindKey(keyName) : std::nullopt;
    fx::Outcome result;
    {
        const fx::Outcome title = fx::Say(fx::Said::Encrypting, destination);
        ProgressWindow progress(this, title.caption, title.sentence);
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
        AppendRow(fileName, keyName);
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
    // The vault, its index and the key are fixed now, for the whole batch.
    // The index stays: no vault can be opened while this command runs.
    fx::Vault vault = session_.View();
    if (keyName.empty() || !vault.IsOpen()) {
        Report(fx::Say(keyName.empty() ? fx::Said::NeedKey : fx::Said::NoVault));
        return;
    }
    // A copy, kept across the progress window and the questions.
    const std::optional<fx::KeyRecord> key = keyList_ ? keyList_->FindKey(keyName) : std::nullopt;
    if (!key) {
        Report(fx::Say(fx::Said::KeyNotFound, keyName));
        return;
    }
    WindowBatch batch(this, [&](const wxString& name) {
        const int row = FindRow(name);
        if (row >= 0) {
            RecordAt(row)->keyName = keyName;
            RefreshRow(row);
        } else {
            AppendRow(name, keyName);
        }
    });
    const fx::BatchResult result =
        fx::EncryptBatch(vault, std::vector<wxString>(paths.begin(), paths.end()), *key, false, batch);
    session_.Index()->Save();
    SortRows();
    ShowSummary(result.Summary());
}

void ferList::OnItemActivated(wxDataViewEvent& event)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    // Enter with several rows selected decrypts them all, as the decrypt
    // button does; a double-click selects its row alone first.
    const std::vector<long> selected = SelectedRows();
    if (selected.size() > 1) {
        DecryptSelected();
        return;
    }
    if (const FileRecord* record = RecordAt(RowOf(event.GetItem())))
        SaveDecrypted(*record);
}

void ferList::DecryptSelected()
{
    // Copies: the dialogs below run events.
    std::vector<FileRecord> files;
    for (long row : SelectedRows())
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
    wxDirDialog dialog(this, fx::Say(fx::Said::PickOutput).caption, PickerStartFolder(),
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
    std::vector<wxString> sources;
    for (const FileRecord& file : files)
        sources.push_back(PathOf(file));
    WindowBatch batch(this);
    const fx::BatchResult result =
        fx::DecryptBatch(sources, dir, fx::OutputLimits::Load(AppKeychain().InUse(), VaultDir()), false, KeyLookup(), batch);
    if (!result.refusal.ok()) {
        if (!result.refusal.cancelled())
            Report(result.refusal);
        return;
    }
    ShowSummary(result.Summary());
}

void ferList::SaveDecrypted(const FileRecord& record)
{
    // The path taken now: the record belongs to a row, and the dialogs below run events.
    const wxString source = PathOf(record);
    wxString dir;
    if (!PickOutputFolder(&dir))
        return;
    fx::OutputLimits limits = fx::OutputLimits::Load(AppKeychain().InUse(), VaultDir());
    fx::Outcome check = fx::Vault::CheckExtract(source, dir, limits, false);
    // The Dropbox folder is copied to other computers: plaintext there is asked for.
    if (check.said == fx::Said::SyncedOutput) {
        if (!Ask(this, check))
            return;
        limits.AllowSynced();
        check = fx::Vault::CheckExtract(source, dir, limits, false);
    }
    if (check.said == fx::Said::TargetExists) {
        if (!Ask(this, check))
            return;
    } else if (!check.ok()) {
        Report(check);
        return;
    }
    if (DecryptTo(source, dir, limits))
        Inform(this, fx::Say(fx::Said::Decrypted));
}

bool ferList::DecryptTo(const wxString& source, const wxString& dir, const fx::OutputLimits& limits)
{
    const fx::KeyLookup lookup = KeyLookup();
    const wxString target = fx::TrimDir(dir) + "/" + fx::BaseName(source);
    fx::Outcome result;
    {
        const fx::Outcome title = fx::Say(fx::Said::Decrypting, target);
        ProgressWindow progress(this, title.caption, title.sentence);
        result = fx::Vault::Extract(source, dir, limits, true, lookup, &progress);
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
    DeleteSelected();
}

void ferList::DeleteSelected()
{
    // The files selected now, by name: the question of each runs events,
    // and the table moves its selection to a neighbour when a row goes.
    std::vector<wxString> names;
    for (long row : SelectedRows())
        names.push_back(RecordAt(row)->fileName);
    // Each in turn, from the top; the question of each is answered before
    // the next is asked, and the first No ends the command.
    size_t done = 0;
    for (; done < names.size(); ++done) {
        const wxString& name = names[done];
        if (FindRow(name) < 0)
            continue;  // gone meanwhile (the folder changed)
        if (!Ask(this, fx::Say(fx::Said::DeleteFile, name)))
            break;
        // The rows may have moved while the question was open: the file's row now.
        const int row = FindRow(name);
        if (row < 0)
            continue;
        const wxString fullPath = PathOf(*RecordAt(row));
        const fx::Outcome removed = fx::Vault(fx::ParentDir(fullPath), session_.Index()).Remove(name);
        if (!removed.ok()) {
            Report(removed);
            break;
        }
        Inform(this, fx::Say(fx::Said::Deleted));
        DeleteRow(row);  // releases the row's record
    }
    // What stays selected is what the user selected and did not delete.
    UnselectAll();
    for (size_t i = done; i < names.size(); ++i)
        SelectRow(FindRow(names[i]));
}
