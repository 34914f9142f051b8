// SPDX-License-Identifier: Apache-2.0
#include "gui/Ask.h"

#include <wx/msgdlg.h>

#include "core/keys/KeyMessages.h"

namespace {

long DefaultStyle(bool noDefault)
{
    return noDefault ? wxNO_DEFAULT : wxYES_DEFAULT;
}

} // namespace

bool Ask(wxWindow* parent, const wxString& caption, const wxString& text, bool noDefault)
{
    // wxMessageBox answers with wxYES, not with the wxID_YES that ShowModal gives in AskInBatch.
    return wxMessageBox(text, caption, wxYES_NO | DefaultStyle(noDefault) | wxICON_QUESTION, parent) == wxYES;
}

bool Ask(wxWindow* parent, const fx::Outcome& question)
{
    return Ask(parent, question.caption, question.question, question.noDefault);
}

bool Ask(wxWindow* parent, const fx::KeyMessage& question)
{
    return Ask(parent, question.caption, question.text, question.noDefault);
}

fx::Reply AskInBatch(wxWindow* parent, const fx::Outcome& question)
{
    // A message dialog has no fourth answer of its own, so the Help button is relabelled to carry
    // "Yes to all", and Cancel to carry "No to all".
    wxMessageDialog dialog(parent, question.question, question.caption,
                           wxYES_NO | wxCANCEL | wxHELP | DefaultStyle(question.noDefault) | wxICON_QUESTION);
    dialog.SetYesNoCancelLabels(wxID_YES, wxID_NO, fx::Text(fx::Label::NoToAll));
    dialog.SetHelpLabel(fx::Text(fx::Label::YesToAll));
    switch (dialog.ShowModal()) {
    case wxID_YES: return fx::Reply::Yes;
    case wxID_HELP: return fx::Reply::YesToAll;
    // Escape and the close box come back as wxID_CANCEL, so the button with that id has to hold a
    // refusal.
    case wxID_CANCEL: return fx::Reply::NoToAll;
    // wxID_NO lands here, as would an unexpected code: neither counts as a yes.
    default: return fx::Reply::No;
    }
}
