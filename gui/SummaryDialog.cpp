// SPDX-License-Identifier: Apache-2.0
#include "gui/SummaryDialog.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "gui/WindowPlacement.h"

namespace {

wxArtID ArtOf(long icon)
{
    switch (icon) {
    case wxICON_ERROR: return wxART_ERROR;
    case wxICON_WARNING: return wxART_WARNING;
    case wxICON_QUESTION: return wxART_QUESTION;
    default: return wxART_INFORMATION;
    }
}

} // namespace

SummaryDialog::SummaryDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style)
    : wxMessageDialogBase(parent, text, caption, style)
{
    wxDialog::Create(m_parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                     "summary");
    const int gap = GetCharHeight();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // A theme without the icon leaves the box without one, rather than an
    // empty picture.
    const wxBitmap icon = wxArtProvider::GetBitmap(ArtOf(GetEffectiveIcon()), wxART_MESSAGE_BOX);
    if (icon.IsOk())
        row->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxALIGN_TOP | wxRIGHT, gap);
    auto* label = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "message");
    // Lines longer than half the screen wrap at a blank (a long file name
    // stays whole).
    const wxRect area = WorkAreaFor(parent ? parent->GetScreenRect() : wxRect(0, 0, 1, 1));
    label->Wrap(std::max(area.width / 2, 30 * gap));
    row->Add(label, 1, wxALIGN_TOP);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND | wxALL, gap);
    ok_ = new wxButton(this, wxID_OK);
    ok_->SetDefault();
    column->Add(ok_, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetEscapeId(wxID_OK);
    SetAffirmativeId(wxID_OK);
    SetSizerAndFit(column);
    ok_->SetFocus();
    // Screen readers take it for what the toolkit's boxes are: an alert,
    // whose text they read out as it opens.
    if (AtkObject* accessible = gtk_widget_get_accessible(GetHandle()))
        atk_object_set_role(accessible, ATK_ROLE_ALERT);

    // Wide enough for the whole title, and kept on the screen.
    MakeRoomForTitle(*this);
    CentreOnParent();
    const wxRect now = GetRect();
    const wxRect placed = PlaceOnDisplays(now, GetMinSize());
    if (placed != now)
        SetSize(placed);
}

void ShowSummaryBox(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    SummaryDialog dialog(parent, text, caption, style);
    dialog.ShowModal();
}
