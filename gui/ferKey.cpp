// SPDX-License-Identifier: Apache-2.0
// The key list: a sorted list box of key names over the keychain's key records.
#include "gui/ferKey.h"

#include <wx/arrstr.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "core/config/Keychain.h"
#include "core/vault/Outcome.h"
#include "gui/Accessible.h"
#include "gui/Activity.h"
#include "gui/Ask.h"
#include "gui/PickerFolder.h"
#include "gui/ferKeyDialog.h"
#include "gui/ferList.h"

wxIMPLEMENT_ABSTRACT_CLASS(ferKey, wxListBox);

wxBEGIN_EVENT_TABLE(ferKey, wxListBox)
    EVT_CHAR(ferKey::OnKeyChar)
    EVT_LISTBOX_DCLICK(wxID_ANY, ferKey::EditKey)
    EVT_SET_FOCUS(ferKey::OnFocus)
    EVT_LISTBOX(wxID_ANY, ferKey::OnSelect)
    EVT_KEY_DOWN(ferKey::OnKeyDown)
    EVT_LEFT_DOWN(ferKey::OnMouseDown)
wxEND_EVENT_TABLE()

namespace {

void Refuse(wxWindow* parent, const wxString& caption, const wxString& text)
{
    wxMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, parent);
}

} // namespace

ferKey::ferKey(wxWindow* parent, const ferList& files, fx::InstalledKeychain& keychain)
    : wxListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(250, 120), 0, nullptr,
                wxLB_SORT | wxLB_SINGLE, wxDefaultValidator, "listBox"),
      files_(files), keychain_(keychain), store_(keychain.Path())
{
    LoadKeys();
    // Another program may have changed the keychain while this window was in
    // the background: read it again whenever the window is activated.
    if (wxWindow* top = wxGetTopLevelParent(parent))
        top->Bind(wxEVT_ACTIVATE, &ferKey::OnActivate, this);
}

ferKey::~ferKey()
{
    if (wxWindow* top = wxGetTopLevelParent(GetParent()))
        top->Unbind(wxEVT_ACTIVATE, &ferKey::OnActivate, this);
}

void ferKey::LoadKeys()
{
    // Move Keychain may have put the keychain elsewhere.
    if (!keychain_.Path().empty() && store_.Path() != keychain_.Path())
        store_.SetPath(keychain_.Path());
    const wxString selected = GetStringSelection();
    store_.Load();
    wxArrayString names;
    names.reserve(store_.Records().size());
    for (const fx::KeyRecord& r : store_.Records())
        names.push_back(r.name);
    bool same = names.size() == GetCount();
    for (size_t i = 0; same && i < names.size(); ++i)
        same = FindString(names[i], true) != wxNOT_FOUND;
    if (!same) {
        Set(names);  // the list sorts them for display
        const int line = selected.empty() ? wxNOT_FOUND : FindString(selected, true);
        SetSelection(line);
    }
    ShowProblems();
}

void ferKey::ShowProblems()
{
    for (const wxString& problem : store_.TakeProblems())
        wxLogWarning("%s", problem);
}

void ferKey::Show(const fx::KeyMessage& message)
{
    if (!message.empty())
        Refuse(this, message.caption, message.text);
}

void ferKey::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    // Not under a running command or dialog: after it.
    if (event.GetActive())
        Activity::WhenIdle(this, [this] { LoadKeys(); });
}

void ferKey::OnFocus(wxFocusEvent& event)
{
    event.Skip();
    // The toolkit selects the first line when the list gets the focus with
    // nothing selected (before or after this event, depending on the window
    // manager, and with or without telling): a key is only ever chosen by
    // the user, so the list goes back to the chosen one once the focus has
    // settled.  The focus shows on the row the keyboard is on, so the list
    // keeps one even when no key is selected.
    CallAfter([this] {
        RestoreChosen();
        a11y::PlaceListCursor(this);
    });
}

void ferKey::OnKeyDown(wxKeyEvent& event)
{
    event.Skip();
    MarkUserInput();
}

void ferKey::OnMouseDown(wxMouseEvent& event)
{
    event.Skip();
    MarkUserInput();
}

void ferKey::MarkUserInput()
{
    // Until the toolkit has handled this input: a selection it makes then is the user's.
    userInput_ = true;
    CallAfter([this] { userInput_ = false; });
}

void ferKey::OnSelect(wxCommandEvent& event)
{
    event.Skip();
    // A click or a key chooses; a selection that came with neither is the toolkit's.
    if (userInput_)
        chosen_ = GetStringSelection();
    else
        CallAfter([this] { RestoreChosen(); });
}

void ferKey::RestoreChosen()
{
    if (GetStringSelection() != chosen_)
        SetSelection(chosen_.empty() ? wxNOT_FOUND : FindString(chosen_, true));
}

void ferKey::DoSetSelection(int n, bool select)
{
    wxListBox::DoSetSelection(n, select);
    chosen_ = GetStringSelection();
}

void ferKey::SelectKey(const wxString& name)
{
    const int line = FindString(name, true);
    if (line != wxNOT_FOUND)
        SetSelection(line);
}

std::optional<fx::KeyRecord> ferKey::FindKey(const wxString& name)
{
    LoadKeys();
    const fx::KeyRecord* record = store_.FindKey(name);
    if (!record)
        return std::nullopt;
    return *record;
}

std::vector<fx::KeyRecord> ferKey::Candidates(const std::string& stored)
{
    LoadKeys();
    std::vector<fx::KeyRecord> copies;
    for (const fx::KeyRecord* record : store_.Candidates(stored))
        copies.push_back(*record);
    return copies;
}

wxString ferKey::SelectedName() const
{
    return GetStringSelection();
}

// The record behind the selected line: its index in the keychain, -1 when
// nothing (or nothing known) is selected.
int ferKey::SelectedRecord() const
{
    const int line = GetSelection();
    if (line == wxNOT_FOUND || store_.Count() < 1)
        return -1;
    return store_.IndexOf(GetString(line));
}

int ferKey::FilesInVault(const wxString& name) const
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

void ferKey::CreateKey()
{
    LoadKeys();
    ferKeyDialog dialog(this, "Create Key", false);
    dialog.CreateControls();
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return;
        fx::KeyRecord wanted;
        wanted.name = dialog.name;
        wanted.type = dialog.keyType == fx::KeyPasswordBased ? fx::KeyPasswordBased : fx::KeyGenerated;
        // A generated key's text is made below; the password field does not count.
        wanted.password = wanted.type == fx::KeyPasswordBased ? dialog.password : wxString("-");
        const fx::KeyRefusal refusal = fx::CheckNewKey(store_.Records(), wanted);
        if (refusal != fx::KeyRefusal::None) {
            Show(fx::RefusalMessage(refusal, wanted.name, false));
            continue;
        }
        const fx::KeyChange change = store_.Create(wanted.name, wanted.type, dialog.password);
        if (change.saved) {
            LoadKeys();
            SelectKey(wanted.name);
            return;
        }
        Show(change.message);
        if (change.status != fx::ConfigStatus::Abandoned || change.message.empty())
            break;  // the keychain could not be saved: nothing was added
    }
    LoadKeys();
}

void ferKey::EditKey(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    LoadKeys();
    const int index = SelectedRecord();
    if (index < 0)
        return;
    const fx::KeyRecord before = store_.Records()[index];

    ferKeyDialog dialog(this, "Edit Key", true);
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
            && !Ask(this, fx::ChangeKeyQuestion(before.name, FilesInVault(before.name))))
            return;
        Show(store_.Edit(before, after).message);
        break;
    }
    LoadKeys();
}

void ferKey::OnKeyChar(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (code != WXK_BACK && code != WXK_DELETE) {
        event.Skip();
        return;
    }
    DeleteKey();
}

void ferKey::DeleteKey()
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    LoadKeys();
    const int index = SelectedRecord();
    if (index < 0)
        return;
    const fx::KeyRecord before = store_.Records()[index];
    if (!Ask(this, fx::DeleteKeyQuestion(before.name, FilesInVault(before.name))))
        return;
    Show(store_.Remove(before).message);
    LoadKeys();
}

void ferKey::ExportKey()
{
    const wxString selected = SelectedName();
    if (selected.empty()) {
        const fx::Outcome refusal = fx::Say(fx::Said::ExportNeedKey);
        Refuse(this, refusal.caption, refusal.sentence);
        return;
    }
    wxFileDialog picker(this, fx::Say(fx::Said::PickKeyExport).caption, PickerStartFolder(), wxEmptyString,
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
    const std::optional<fx::KeyRecord> record = FindKey(selected);
    if (!record || path.empty())
        return;
    RememberPickerFolder(wxFileName(path).GetPath());
    fx::KeyStore::Export(*record, path);
}

bool ferKey::ImportKeys(const wxString& path)
{
    const fx::KeyStore::ImportResult result = store_.Import(path);
    LoadKeys();
    if (!result.added.empty())
        SelectKey(result.added.front());
    Show(result.skipped);
    for (const fx::KeyMessage& refused : result.refused)
        Show(refused);
    if (result.change.status != fx::ConfigStatus::Ok && result.change.status != fx::ConfigStatus::Abandoned)
        Show(result.change.message);
    return !result.added.empty();
}
