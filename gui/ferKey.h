// SPDX-License-Identifier: Apache-2.0
// The key list: a sorted list box of key names that owns the key records.
// It shows the keys and which one is chosen; the commands on them are the
// window's (KeyCommands), and the list forwards its gestures to them.
#pragma once

#include <optional>
#include <vector>

#include <wx/listbox.h>

#include "core/config/Keychain.h"
#include "core/keys/KeyStore.h"

class KeyCommands;

class ferKey : public wxListBox {
public:
    // `keychain`: the window's, which holds the keys (it outlives the list).
    ferKey(wxWindow* parent, fx::InstalledKeychain& keychain);
    ~ferKey() override;

    // Reads the keychain again and shows its keys, keeping the selected key
    // (by name) when it is still there.
    void LoadKeys();
    // Copies of the records, as in the keychain now (read again first): the
    // list's own records go with the next re-read, and a command keeps its
    // key across progress windows and dialogs.
    // The key of this name, none when the keychain has no such key.
    std::optional<fx::KeyRecord> FindKey(const wxString& name);
    // The keys a vault file may be encrypted with.
    std::vector<fx::KeyRecord> Candidates(const std::string& stored);
    bool IsUnique(const wxString& name) const { return store_.IsUnique(name); }
    // The records as last read; the key commands change the keychain through it.
    fx::KeyStore& Store() { return store_; }

    // The selected key's name, empty when none is selected.
    wxString SelectedName() const;
    // The selected key's index in Store().Records(); -1 when nothing (or
    // nothing the keychain holds) is selected.
    int SelectedRecord() const;
    // Makes the key of this name the selected and chosen one (a key the
    // commands created or imported).
    void SelectKey(const wxString& name);

    // The window's commands on the keys, which the list's gestures go to;
    // the window sets them once, and takes them back before they go (none:
    // the list only shows the keys).
    void UseCommands(KeyCommands* commands) { commands_ = commands; }

private:
    void OnItemActivated(wxCommandEvent& event);  // double-click, Enter: edit
    void OnKeyChar(wxKeyEvent& event);            // Backspace / Delete: delete
    void ShowProblems();
    void OnActivate(wxActivateEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void MarkUserInput();
    void OnSelect(wxCommandEvent& event);
    // Puts the selection back to the chosen key when the toolkit moved it.
    void RestoreChosen();
    // Every selection this program makes passes here.
    void DoSetSelection(int n, bool select) override;

    fx::InstalledKeychain& keychain_;
    fx::KeyStore store_;
    KeyCommands* commands_ = nullptr;
    // The key the list holds as chosen: by the user's click or keys, or by
    // the program.  Empty when none is.
    wxString chosen_;
    bool userInput_ = false;  // a click or key press is being handled

    wxDECLARE_ABSTRACT_CLASS(ferKey);
    wxDECLARE_NO_COPY_CLASS(ferKey);
    wxDECLARE_EVENT_TABLE();
};
