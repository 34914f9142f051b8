// The key list: a sorted list box of key names that owns the key records.
#pragma once

#include <wx/listbox.h>

#include "core/keys/KeyStore.h"

class ferKey : public wxListBox {
public:
    explicit ferKey(wxWindow* parent);
    ~ferKey() override;

    void LoadKeys();
    const fx::KeyRecord* FindKey(const wxString& name) const { return store_.FindKey(name); }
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

    fx::KeyStore store_;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(ferKey);
    wxDECLARE_EVENT_TABLE();
    ferKey() = default;
};

// The one key list of the program (set by the main window).
extern ferKey* g_keyList;
