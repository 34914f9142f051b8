// SPDX-License-Identifier: Apache-2.0
// The box that ends a batch or a vault check.  The toolkit's message box is
// as wide as its text, and the title bar then cuts a longer title short
// ("Encrypt...Finished"); this box of our own is wide enough for its whole
// title and shows its whole text, with the icon of its kind, OK as the
// default button, and Escape to close it.  To the modal-dialog hook it is a
// message dialog like any other: caption, message and style.
#pragma once

#include <wx/msgdlg.h>

class wxButton;

class SummaryDialog : public wxMessageDialogBase {
public:
    // `style`: wxOK with an icon (wxICON_INFORMATION, wxICON_EXCLAMATION).
    SummaryDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style);

    wxButton* OkButton() const { return ok_; }

private:
    wxButton* ok_ = nullptr;
};

// Shows the box and waits until it is closed.
void ShowSummaryBox(wxWindow* parent, const wxString& text, const wxString& caption, long style);
