// SPDX-License-Identifier: Apache-2.0
#include "gui/KeyCommands.h"

#include <optional>

#include <wx/translation.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "core/keys/KeyMessages.h"
#include "core/keys/KeyStore.h"
#include "core/vault/Outcome.h"
#include "core/vault/OutputLimits.h"
#include "gui/Activity.h"
#include "gui/Ask.h"
#include "gui/KeychainCommands.h"
#include "gui/PickerFolder.h"
#include "gui/ferKey.h"
#include "gui/ferKeyDialog.h"
#include "gui/ferList.h"

namespace {

void Refuse(wxWindow* parent, const wxString& caption, const wxString& text)
{
    wxMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, parent);
}

} // namespace

KeyCommands::KeyCommands(ferKey& keys, const ferList& files) : keys_(keys), files_(files) {}

void KeyCommands::Show(const fx::KeyMessage& message)
{
    if (!message.empty())
        Refuse(&keys_, message.caption, message.text);
}

bool KeyCommands::RefuseWhileLocked()
{
    // As the key list last read it: every lock and unlock of this process
    // has every window read the keychain again, and reading it here once
    // more would read it twice for one command.
    if (keys_.Store().State() != fx::Protection::Locked)
        return false;
    Show(fx::KeychainLockedMessage());
    return true;
}

int KeyCommands::FilesInVault(const wxString& name) const
{
    if (files_.VaultDir().empty())
        return -1;
    const std::string stored = fx::StoredKeyName(name);
    int count = 0;
    for (size_t row = 0; row < files_.RecordCount(); ++row) {
        const FileRecord* record = files_.RecordAt(static_cast<long>(row));
        if (record && fx::KeyFitsStoredName(record->keyName, stored))
            ++count;
    }
    return count;
}

void KeyCommands::CreateKey()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    keys_.LoadKeys();
    if (RefuseWhileLocked())
        return;
    fx::KeyStore& store = keys_.Store();
    ferKeyDialog dialog(&keys_, _("Create Key"), false);
    dialog.CreateControls();
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return;
        fx::KeyRecord wanted;
        wanted.name = dialog.name;
        wanted.type = dialog.keyType == fx::KeyPasswordBased ? fx::KeyPasswordBased : fx::KeyGenerated;
        // A generated key's text is made below; the password field does not count.
        wanted.password = wanted.type == fx::KeyPasswordBased ? dialog.password : wxString("-");
        const fx::KeyRefusal refusal = fx::CheckNewKey(store.Records(), wanted);
        if (refusal != fx::KeyRefusal::None) {
            Show(fx::RefusalMessage(refusal, wanted.name, false));
            continue;
        }
        const fx::KeyChange change = store.Create(wanted.name, wanted.type, dialog.password);
        if (change.saved) {
            keys_.LoadKeys();
            keys_.SelectKey(wanted.name);
            return;
        }
        Show(change.message);
        if (change.status != fx::ConfigStatus::Abandoned || change.message.empty())
            break;  // the keychain could not be saved: nothing was added
    }
    keys_.LoadKeys();
}

std::optional<fx::KeyRecord> KeyCommands::SelectedKey()
{
    keys_.LoadKeys();
    const int index = keys_.SelectedRecord();
    if (index < 0)
        return std::nullopt;
    return keys_.Store().Records()[static_cast<size_t>(index)];
}

void KeyCommands::EditSelected()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    const std::optional<fx::KeyRecord> selected = SelectedKey();
    if (!selected || RefuseWhileLocked())
        return;
    fx::KeyStore& store = keys_.Store();
    const fx::KeyRecord before = *selected;

    ferKeyDialog dialog(&keys_, _("Edit Key"), true);
    dialog.name = before.name;
    dialog.password = before.password;
    dialog.keyType = before.type == fx::KeyPasswordBased ? fx::KeyPasswordBased : fx::KeyGenerated;
    dialog.CreateControls();
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return;
        fx::KeyRecord after = before;
        if (dialog.keyType == fx::KeyPasswordBased) {
            after.type = fx::KeyPasswordBased;
            after.password = dialog.password;
        } else if (before.type == fx::KeyPasswordBased) {
            // A key that becomes generated gets a new text, as at creation.
            after.type = fx::KeyGenerated;
            if (!fx::GenerateKeyText(&after.password))
                return;
        }
        // A key that stays (or becomes again) generated keeps its own text.
        const fx::KeyRefusal refusal = fx::CheckKeyPassword(after);
        if (refusal != fx::KeyRefusal::None) {
            Show(fx::RefusalMessage(refusal, after.name, false));
            continue;
        }
        if (!fx::SameCipherKey(before, after)
            && !Ask(&keys_, fx::ChangeKeyQuestion(before.name, FilesInVault(before.name))))
            return;
        Show(store.Edit(before, after).message);
        break;
    }
    keys_.LoadKeys();
}

void KeyCommands::DeleteSelected()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    const std::optional<fx::KeyRecord> selected = SelectedKey();
    if (!selected || RefuseWhileLocked())
        return;
    fx::KeyStore& store = keys_.Store();
    const fx::KeyRecord before = *selected;
    if (!Ask(&keys_, fx::DeleteKeyQuestion(before.name, FilesInVault(before.name))))
        return;
    Show(store.Remove(before).message);
    keys_.LoadKeys();
}

void KeyCommands::ExportSelected()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    const wxString selected = keys_.SelectedName();
    if (selected.empty()) {
        const fx::Outcome refusal = fx::Describe(fx::Status::ExportNeedKey);
        Refuse(&keys_, refusal.caption, refusal.sentence);
        return;
    }
    // A protected keychain's key leaves it in the clear: its passphrase
    // once more, under that warning, before anything else is asked.
    if (RefuseWhileLocked() || !KeychainCommands(keys_).ConfirmExport())
        return;
    // A key file holds the key in the clear: the chooser opens where the user
    // saved one before only when that folder is not copied anywhere, else in
    // the home folder.
    const fx::OutputLimits limits = fx::OutputLimits::Load(wxString(), files_.VaultDir());
    wxString start = PickerStartFolder();
    if (!limits.CheckKeyFile(start + "/key.ini").ok())
        start = wxGetHomeDir();
    wxFileDialog picker(&keys_, fx::Title(fx::Label::PickKeyExport), start, wxEmptyString,
                        "*.ini", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    // The toolkit here names its file dialogs itself; keep the given name.
    picker.SetName("filedlg");
    if (picker.ShowModal() != wxID_OK)
        return;
    // GTK's chooser may know the folder and the typed name before it can
    // give the full path; build it from the two then.
    wxString path = picker.GetPath();
    if (path.empty() && !picker.GetFilename().empty())
        path = wxFileName(picker.GetDirectory(), picker.GetFilename()).GetFullPath();
    if (path.empty())
        return;
    // A name without an extension is a key file all the same: ".ini" is
    // added, and a file of that name (which the chooser did not ask about)
    // is replaced only when the user says so.
    wxFileName named(path);
    if (!named.HasExt()) {
        named.SetExt("ini");
        path = named.GetFullPath();
        if (wxFileExists(path) && !Ask(&keys_, fx::Describe(fx::Status::TargetExists, path)))
            return;
    }
    const fx::Outcome synced = limits.CheckKeyFile(path);
    if (!synced.ok() && !Ask(&keys_, synced))
        return;
    // The key as the keychain holds it now, read again after the chooser.
    const std::optional<fx::KeyRecord> record = keys_.FindKey(selected);
    if (!record)
        return;
    if (synced.ok())
        RememberPickerFolder(named.GetPath());
    bool saved = false;
    Show(keys_.Store().ExportChecked(*record, path, true, nullptr, &saved));
}

bool KeyCommands::Import(const wxArrayString& paths)
{
    const auto activity = Activity::Begin();
    if (!activity || paths.empty() || RefuseWhileLocked())
        return false;
    std::vector<wxString> added;
    std::vector<fx::KeyMessage> problems;
    for (const wxString& path : paths)
        ImportFile(path, added, problems);
    keys_.LoadKeys();
    if (!added.empty())
        keys_.SelectKey(added.front());
    if (!problems.empty()) {
        // One box for the whole drop: each message on its own line, under
        // their common caption (the first one's when they differ).
        fx::KeyMessage all = problems.front();
        for (size_t i = 1; i < problems.size(); ++i)
            all.text += "\n" + problems[i].text;
        Show(all);
    }
    return !added.empty();
}

void KeyCommands::ImportFile(const wxString& path, std::vector<wxString>& added,
                             std::vector<fx::KeyMessage>& problems)
{
    const fx::KeyStore::ImportResult result = keys_.Store().Import(path);
    if (!result.unreadable.empty()) {
        problems.push_back(result.unreadable);
        return;
    }
    added.insert(added.end(), result.added.begin(), result.added.end());
    if (!result.skipped.empty())
        problems.push_back(result.skipped);
    problems.insert(problems.end(), result.refused.begin(), result.refused.end());
    const fx::ConfigStatus status = result.change.status;
    if (status != fx::ConfigStatus::Ok && status != fx::ConfigStatus::Abandoned) {
        // The keychain could not take the keys.
        if (!result.change.message.empty())
            problems.push_back(result.change.message);
    } else if (result.added.empty() && result.refused.empty() && result.skipped.empty()) {
        problems.push_back(fx::NoKeysInFileMessage(path));
    }
}
