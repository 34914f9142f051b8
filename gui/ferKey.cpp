// SPDX-License-Identifier: Apache-2.0
// The key list: a sorted list box of key names over the keychain's key records.
#include "gui/ferKey.h"

#include <wx/arrstr.h>
#include <wx/log.h>

#include "core/config/Keychain.h"
#include "gui/Accessible.h"
#include "gui/Activity.h"
#include "gui/KeyCommands.h"

wxIMPLEMENT_ABSTRACT_CLASS(ferKey, wxListBox);

wxBEGIN_EVENT_TABLE(ferKey, wxListBox)
    EVT_CHAR(ferKey::OnKeyChar)
    EVT_LISTBOX_DCLICK(wxID_ANY, ferKey::OnItemActivated)
    EVT_SET_FOCUS(ferKey::OnFocus)
    EVT_LISTBOX(wxID_ANY, ferKey::OnSelect)
    EVT_KEY_DOWN(ferKey::OnKeyDown)
    EVT_LEFT_DOWN(ferKey::OnMouseDown)
wxEND_EVENT_TABLE()

ferKey::ferKey(wxWindow* parent, fx::InstalledKeychain& keychain)
    : wxListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(250, 120), 0, nullptr,
                wxLB_SORT | wxLB_SINGLE, wxDefaultValidator, "listBox"),
      keychain_(keychain), store_(keychain.Path())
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

int ferKey::SelectedRecord() const
{
    const int line = GetSelection();
    if (line == wxNOT_FOUND || store_.Count() < 1)
        return -1;
    return store_.IndexOf(GetString(line));
}

// The list's gestures, forwarded to the window's commands.

void ferKey::OnItemActivated(wxCommandEvent&)
{
    if (commands_)
        commands_->EditSelected();
}

void ferKey::OnKeyChar(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (code != WXK_BACK && code != WXK_DELETE) {
        event.Skip();
        return;
    }
    if (commands_)
        commands_->DeleteSelected();
}
