// SPDX-License-Identifier: Apache-2.0
// The key list: a sorted list box of key names that owns the key records.
#pragma once

#include <optional>
#include <vector>

#include <wx/listbox.h>

#include "core/config/Keychain.h"
#include "core/keys/KeyStore.h"

class ferList;

class ferKey : public wxListBox {
public:
    // `files`: the window's file list, which tells how many of the open
    // vault's files a key change concerns.
    // `keychain`: the window's, which holds the keys (it outlives the list).
    ferKey(wxWindow* parent, const ferList& files, fx::InstalledKeychain& keychain);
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
    fx::KeyStore& Store() { return store_; }

    // The selected key's name, empty when none is selected.
    wxString SelectedName() const;

    // Key commands.  Each change is written to the keychain and saved at once.
    // A created key becomes the selected one.
    void CreateKey();
    void ExportKey();
    // Adds the keys of a key file whose names are not taken; true when any
    // was added, and the first added becomes the selected key.
    bool ImportKeys(const wxString& path);
    // Deletes the selected key once the user said Yes (one command at a time).
    void DeleteKey();

    void EditKey(wxCommandEvent& event);    // double-click, Enter
    void OnKeyChar(wxKeyEvent& event);      // Backspace / Delete delete the selected key

private:
    int SelectedRecord() const;
    // Files in the open vault that fit the key; -1 when no vault is open.
    int FilesInVault(const wxString& name) const;
    void ShowProblems();
    void Show(const fx::KeyMessage& message);
    void OnActivate(wxActivateEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void MarkUserInput();
    void OnSelect(wxCommandEvent& event);
    // Puts the selection back to the chosen key when the toolkit moved it.
    void RestoreChosen();
    // Makes the key of this name the selected and chosen one.
    void SelectKey(const wxString& name);
    // Every selection this program makes passes here.
    void DoSetSelection(int n, bool select) override;

    const ferList& files_;
    fx::InstalledKeychain& keychain_;
    fx::KeyStore store_;
    // The key the list holds as chosen: by the user's click or keys, or by
    // the program.  Empty when none is.
    wxString chosen_;
    bool userInput_ = false;  // a click or key press is being handled

    wxDECLARE_ABSTRACT_CLASS(ferKey);
    wxDECLARE_NO_COPY_CLASS(ferKey);
    wxDECLARE_EVENT_TABLE();
};
