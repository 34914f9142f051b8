// SPDX-License-Identifier: Apache-2.0
// The key dialog: name, type and password of a key, with a live strength meter.
#include "gui/ferKeyDialog.h"

#include <wx/translation.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include "core/keys/KeyMessages.h"
#include "core/keys/PasswordStrength.h"
#include "core/vault/Outcome.h"
#include "gui/Accessible.h"
#include "gui/StrengthMeter.h"

// Lets the user enter or change a key's name, type and password, and rates the password while it
// is typed. The public members carry the data both ways: the caller sets them, CreateControls
// builds the controls and binds them to the members through validators, and OnOK copies the
// controls back. Type and text events go to handlers that refresh the meter, the password row and
// the count note together.
wxIMPLEMENT_DYNAMIC_CLASS(ferKeyDialog, wxDialog);

wxBEGIN_EVENT_TABLE(ferKeyDialog, wxDialog)
    EVT_BUTTON(wxID_OK, ferKeyDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, ferKeyDialog::OnCancel)
    EVT_CHOICE(ID_KEY_TYPE, ferKeyDialog::OnKeyTypeChanged)
    EVT_TEXT(ID_KEY_PASSWORD, ferKeyDialog::OnPasswordChanged)
wxEND_EVENT_TABLE()

ferKeyDialog::ferKeyDialog(wxWindow* parent, const wxString& title, bool editMode)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      editMode_(editMode)
{
}

ferKeyDialog::~ferKeyDialog() = default;

// Call it once, after name, password and keyType are set and before the dialog is shown: the
// constructor makes no controls, and the starting state of the meter is worked out here from those
// members.
void ferKeyDialog::CreateControls()
{
    auto* box = new wxBoxSizer(wxVERTICAL);

    box->Add(new wxStaticText(this, wxID_STATIC, fx::Text(fx::Label::KeyDialogHeading)), 0, wxALL, 10);

    // One labelled row: caption on the left, control on the right.  The
    // caption names the control for screen readers.  Returns the caption.
    auto addRow = [this, box](const wxString& caption, wxWindow* control) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* label = new wxStaticText(this, wxID_STATIC, caption);
        row->Add(label, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        row->Add(control, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        box->Add(row, 0, wxALL, 5);
        a11y::SetLabelledBy(control, label);
        return label;
    };

    auto* nameField = new wxTextCtrl(this, ID_KEY_NAME, wxEmptyString, wxDefaultPosition,
                                     wxSize(240, -1));
    if (editMode_)
        nameField->Disable();
    addRow(_("Key Name:"), nameField);

    // The order is the meaning of keyType, which holds the index of the choice: 0 is password
    // based, 1 is generated.
    const wxString types[] = {_("Key - Password Based"), _("Key - Generated")};
    typeChoice_ = new wxChoice(this, ID_KEY_TYPE, wxDefaultPosition, wxDefaultSize, 2, types);
    typeChoice_->SetSelection(keyType);
    addRow(_("Key Type:"), typeChoice_);

    passwordField_ = new wxTextCtrl(this, ID_KEY_PASSWORD, wxEmptyString, wxDefaultPosition,
                                    wxSize(240, -1), wxTE_PASSWORD);
    passwordLabel_ = addRow(_("Password:"), passwordField_);
    // addRow hands back only the caption, so the row is reached through it; hiding that sizer's
    // items hides caption and field together.
    passwordRow_ = passwordLabel_->GetContainingSizer();

    const StrengthMeter meter(this, box);
    strengthLabel_ = meter.Line();
    strengthGauge_ = meter.Gauge();

    // Shown only for a password of which not every character counts.
    countNote_ = new wxStaticText(this, wxID_STATIC, wxEmptyString);
    box->Add(countNote_, 0, wxALL, 5);

    box->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL),
             0, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, _("&OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("&Cancel")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    box->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    SetSizerAndFit(box);

    // The validators hold pointers to the members, so each transfer reads or writes those
    // directly.
    nameField->SetValidator(wxTextValidator(wxFILTER_NONE, &name));
    passwordField_->SetValidator(wxTextValidator(wxFILTER_NONE, &password));
    typeChoice_->SetValidator(wxGenericValidator(&keyType));
    TransferDataToWindow();

    Centre(wxBOTH);
    // The meter starts from the key being edited: full for a generated key, the
    // rating of an existing password; an empty password is not rated yet.
    if (keyType != 0) {
        ShowPasswordRow(false);
        ShowGenerated();
        Layout();
    } else if (!password.empty()) {
        ShowStrength(fx::PasswordStrength(password));
    }
    ShowCountNote();
}

void ferKeyDialog::ShowCountNote()
{
    // The note is the last of these controls to be made, so an earlier event finds none.
    if (!countNote_)
        return;
    // No selection (-1) counts as password based, like 0.
    const bool typed = typeChoice_->GetSelection() <= 0;
    const wxString note = typed ? fx::PasswordCountNote(passwordField_->GetValue()) : wxString();
    // A new note is visible with an empty label, so the first call gets past this test even for an
    // empty text, and hides it.
    if (note == countNote_->GetLabel() && countNote_->IsShown() == !note.empty())
        return;
    countNote_->SetLabel(note);
    countNote_->Show(!note.empty());
    Layout();
    Fit();
}

bool ferKeyDialog::TransferDataToWindow()
{
    // Filling the password field can raise a text event; the flag makes OnPasswordChanged ignore
    // it, so an empty password stays unrated on opening.
    filling_ = true;
    const bool ok = wxDialog::TransferDataToWindow();
    filling_ = false;
    return ok;
}

void ferKeyDialog::OnOK(wxCommandEvent&)
{
    // If either step fails the dialog stays open. Cancel skips both, leaving the members as the
    // caller set them.
    if (Validate() && TransferDataFromWindow())
        EndModal(wxID_OK);
}

void ferKeyDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void ferKeyDialog::OnKeyTypeChanged(wxCommandEvent&)
{
    if (typeChoice_->GetSelection() <= 0) {
        ShowPasswordRow(true);
        // Hiding the row keeps the text in the field, so switching back rates what was typed
        // before.
        ShowStrength(fx::PasswordStrength(passwordField_->GetValue()));
    } else {
        ShowPasswordRow(false);
        ShowGenerated();
    }
    ShowCountNote();
    // ShowCountNote returns early when the note is unchanged, so the shown or hidden row needs its
    // own layout and fit.
    Layout();
    Fit();
}

void ferKeyDialog::OnPasswordChanged(wxCommandEvent&)
{
    if (filling_ || !strengthGauge_)
        return;
    ShowStrength(fx::PasswordStrength(passwordField_->GetValue()));
    ShowCountNote();
}

void ferKeyDialog::ShowPasswordRow(bool show)
{
    // Only visibility changes here; the caller lays the dialog out again.
    passwordRow_->ShowItems(show);
}

void ferKeyDialog::ShowGenerated()
{
    ShowStrength(100);
}

void ferKeyDialog::ShowStrength(int score)
{
    StrengthMeter(strengthLabel_, strengthGauge_).Show(score);
}
