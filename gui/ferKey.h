// The key list: a sorted list box of key names that owns the key records.
#pragma once

#include <wx/listbox.h>

#include "core/keys/KeyStore.h"

class ferKey : public wxListBox {
public:
    explicit ferKey(wxWindow* parent);
    ~ferKey() override;

    // Reads the keychain again and shows its keys, keeping the selected key
    // (by name) when it is still there.
    void LoadKeys();
    // The key as it is in the keychain now (read again first).
    const fx::KeyRecord* FindKey(const wxString& name);
    // The keys a vault file may be encrypted with, as in the keychain now.
    std::vector<const fx::KeyRecord*> Candidates(const std::string& stored);
    bool IsUnique(const wxString& name) const { return store_.IsUnique(name); }
    fx::KeyStore& Store() { return store_; }

    // The selected key's name, empty when none is selected.
    wxString SelectedName() const;

    // Key commands.  Each change is written to the keychain and saved at once.
    void CreateKey();
    void ExportKey();
    // Adds the keys of a key file whose names are not taken; true when any was added.
    bool ImportKeys(const wxString& path);

    void EditKey(wxCommandEvent& event);    // double-click
    void OnKeyChar(wxKeyEvent& event);      // Backspace / Delete delete the selected key

private:
    int SelectedRecord() const;
    // Files in the open vault that fit the key; -1 when no vault is open.
    int FilesInVault(const wxString& name) const;
    void ShowProblems();
    void Show(const fx::KeyMessage& message);
    void OnActivate(wxActivateEvent& event);
    void OnFocus(wxFocusEvent& event);

    fx::KeyStore store_;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(ferKey);
    wxDECLARE_EVENT_TABLE();
    ferKey() = default;
};

// The one key list of the program (set by the main window).
extern ferKey* g_keyList;
