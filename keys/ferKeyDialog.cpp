// STUB
#include "keys/ferKeyDialog.h"

// Lets wxWidgets create the dialog by class name, which needs a default constructor.
wxIMPLEMENT_DYNAMIC_CLASS(ferKeyDialog, wxDialog);
// With no entries here, the search for a handler goes on to wxDialog's table.
wxBEGIN_EVENT_TABLE(ferKeyDialog, wxDialog)
wxEND_EVENT_TABLE()

ferKeyDialog::ferKeyDialog(wxWindow* parent, const wxString& title, bool editMode)
    : wxDialog(parent, wxID_ANY, title), editMode_(editMode) {}
ferKeyDialog::~ferKeyDialog() = default;
void ferKeyDialog::CreateControls() {}
void ferKeyDialog::OnOK(wxCommandEvent&) {}
void ferKeyDialog::OnCancel(wxCommandEvent&) {}
void ferKeyDialog::OnKeyTypeChanged(wxCommandEvent&) {}
void ferKeyDialog::OnPasswordChanged(wxCommandEvent&) {}
void ferKeyDialog::ShowStrength(int) {}
