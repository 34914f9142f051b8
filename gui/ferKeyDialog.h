// SPDX-License-Identifier: Apache-2.0
// The modal dialog for creating and editing a key, with its strength meter.
#pragma once

#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;
class wxGauge;
class wxSizer;
class wxStaticText;

enum {
    ID_KEY_NAME = 10000,
    ID_KEY_TYPE = 10001,
    ID_KEY_PASSWORD = 10002,
};

class ferKeyDialog : public wxDialog {
public:
    ferKeyDialog(wxWindow* parent, const wxString& title, bool editMode);
    ~ferKeyDialog() override;

    void CreateControls();

    // Fills the controls from the members (at creation and at every showing)
    // without rating the password: the meter answers the user's typing.
    bool TransferDataToWindow() override;

    wxString name;
    wxString password;
    int keyType = 0;

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnKeyTypeChanged(wxCommandEvent& event);
    void OnPasswordChanged(wxCommandEvent& event);

    // For tests and callers that inspect the live controls.
    wxTextCtrl* PasswordField() const { return passwordField_; }
    wxStaticText* PasswordLabel() const { return passwordLabel_; }
    wxGauge* StrengthGauge() const { return strengthGauge_; }
    wxStaticText* StrengthLabel() const { return strengthLabel_; }
    wxChoice* TypeChoice() const { return typeChoice_; }
    wxStaticText* CountNote() const { return countNote_; }

private:
    void ShowStrength(int score);
    // The password's row, its caption with its field: a generated key has none.
    void ShowPasswordRow(bool show);
    void ShowGenerated();  // a generated key: full marks
    void ShowCountNote();  // "Only the first N of its M characters count", when so

    wxChoice* typeChoice_ = nullptr;
    wxTextCtrl* passwordField_ = nullptr;
    wxStaticText* passwordLabel_ = nullptr;
    wxSizer* passwordRow_ = nullptr;
    bool editMode_ = false;
    bool filling_ = false;
    wxGauge* strengthGauge_ = nullptr;
    wxStaticText* strengthLabel_ = nullptr;
    wxStaticText* countNote_ = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(ferKeyDialog);
    wxDECLARE_EVENT_TABLE();
    ferKeyDialog() = default;
};
