// SPDX-License-Identifier: Apache-2.0
#include "gui/PassphraseDialog.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "core/keys/KeyMessages.h"
#include "gui/Accessible.h"

namespace {

// Both widths are in device-independent pixels and go through FromDIP() where they are used.
constexpr int kFieldWidth = 280;
constexpr int kTextWidth = 480;

// The GTK entry of a one-line field.
GtkEntry* EntryOf(wxTextCtrl* field)
{
    // A null field is allowed and gives null: OnShowToggled passes repeat_ even when the dialog
    // has no second field.
    GtkWidget* widget = field ? field->GetHandle() : nullptr;
    return widget && GTK_IS_ENTRY(widget) ? GTK_ENTRY(widget) : nullptr;
}

// The field's text as UTF-8 in wiped memory.
void Take(wxTextCtrl* field, fx::SecretString& into)
{
    into.bytes.clear();
    // The text returned by gtk_entry_get_text belongs to the entry: it is copied here and must be
    // neither freed nor kept.
    if (GtkEntry* entry = EntryOf(field)) {
        // Straight from the entry's own buffer, which GTK wipes: no copy in a wxString.
        into.bytes.assign(gtk_entry_get_text(entry));
        return;
    }
    into.bytes = field->GetValue().utf8_string();
}

} // namespace

// Kind::New adds the second field, the strength meter and the Remember box. With Kind::Existing
// these are not made, so code that uses them has to test for them or for the kind first.
PassphraseDialog::PassphraseDialog(wxWindow* parent, Kind kind, const wxString& title, const wxString& intro)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      kind_(kind)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    if (!intro.empty()) {
        auto* line = new wxStaticText(this, wxID_STATIC, intro);
        line->Wrap(FromDIP(kTextWidth));
        box->Add(line, 0, wxALL, 10);
    }

    // The fields in two columns: captions on the left, the fields beside them.
    auto* grid = new wxFlexGridSizer(2, FromDIP(5), FromDIP(10));
    grid->AddGrowableCol(1);
    // wxWidgets moves Tab through controls in the order they were made, so the rows are added from
    // top to bottom.
    const auto addRow = [this, grid](const wxString& caption, int id) {
        auto* label = new wxStaticText(this, wxID_STATIC, caption);
        auto* field = new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxSize(FromDIP(kFieldWidth), -1),
                                     wxTE_PASSWORD);
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(field, 1, wxEXPAND);
        a11y::SetLabelledBy(field, label);
        return field;
    };
    first_ = addRow(fx::PassphraseLabel(), wxID_ANY);
    if (kind_ == Kind::New)
        repeat_ = addRow(fx::RepeatPassphraseLabel(), wxID_ANY);
    box->Add(grid, 0, wxALL | wxEXPAND, 10);

    if (kind_ == Kind::New) {
        // The meter's own borders, inside the dialog's: its left edge is the fields' captions'.
        auto* rating = new wxBoxSizer(wxVERTICAL);
        meter_ = StrengthMeter(this, rating);
        box->Add(rating, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);
    }

    show_ = new wxCheckBox(this, wxID_ANY, fx::ShowPassphraseLabel());
    box->Add(show_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    if (kind_ == Kind::New) {
        remember_ = new wxCheckBox(this, wxID_ANY, fx::RememberInKeyringLabel());
        box->Add(remember_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    }

    // Hidden until there is something to say.
    problem_ = new wxStaticText(this, wxID_STATIC, wxEmptyString);
    problem_->SetFont(problem_->GetFont().Bold());
    // A hidden control takes no room in the sizer; SetProblem shows it and fits the dialog again.
    problem_->Hide();
    box->Add(problem_, 0, wxALL, 10);

    box->Add(new wxStaticLine(this, wxID_STATIC), 0, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, _("&OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 5);
    // Needs no handler here: wxDialog itself ends the modal loop for wxID_CANCEL.
    buttons->Add(new wxButton(this, wxID_CANCEL, _("&Cancel")), 0, wxALL, 5);
    box->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizerAndFit(box);
    Centre(wxBOTH);

    // Replaces wxDialog's own handling of OK, which would close the dialog without asking Accept.
    Bind(wxEVT_BUTTON, &PassphraseDialog::OnOK, this, wxID_OK);
    show_->Bind(wxEVT_CHECKBOX, &PassphraseDialog::OnShowToggled, this);
    first_->Bind(wxEVT_TEXT, &PassphraseDialog::OnTyped, this);
    first_->SetFocus();
}

PassphraseDialog::~PassphraseDialog()
{
    Clear();
}

int PassphraseDialog::ShowModal()
{
    // One dialog may be shown several times, and each time typing starts in the first field.
    first_->SetFocus();
    const int answer = wxDialog::ShowModal();
    // Empties the fields whatever the answer was. Accept has copied the passphrase into
    // passphrase_ by then, and Clear leaves that copy for the caller.
    Clear();
    return answer;
}

void PassphraseDialog::Clear()
{
    for (wxTextCtrl* field : {first_, repeat_}) {
        // ChangeValue sends no text event, so OnTyped does not run and the meter has to be reset
        // by hand below.
        if (field)
            field->ChangeValue(wxEmptyString);
    }
    if (meter_.Gauge())
        meter_.Rate(wxEmptyString);
}

bool PassphraseDialog::Accept()
{
    Take(first_, passphrase_);
    // An existing passphrase is passed on as typed, even when empty; judging it is left to the
    // caller.
    if (kind_ == Kind::New) {
        wxString problem;
        fx::SecretString again;
        Take(repeat_, again);
        // Emptiness is tested first: "" with "abc" is reported as empty and puts the focus on the
        // first field, while "abc" with "abd" is reported as different and puts it on the second.
        if (passphrase_.bytes.empty())
            problem = fx::EmptyPassphraseText();
        else if (again.bytes != passphrase_.bytes)
            problem = fx::PassphrasesDifferText();
        if (!problem.empty()) {
            // A refused entry must not stay behind as the dialog's passphrase.
            passphrase_ = fx::SecretString();
            SetProblem(problem);
            (problem == fx::PassphrasesDifferText() ? repeat_ : first_)->SetFocus();
            return false;
        }
    }
    // Takes away the line of an earlier attempt; UnlockThrough sets a new one if the core refuses
    // this passphrase.
    SetProblem(wxEmptyString);
    return true;
}

void PassphraseDialog::SetProblem(const wxString& sentence)
{
    // Spares a new layout when nothing changes, as with an empty sentence while the line is
    // hidden. A sentence that Wrap() broke into several lines no longer compares equal and is
    // simply set again.
    if (problem_->GetLabel() == sentence && problem_->IsShown() == !sentence.empty())
        return;
    problem_->SetLabel(sentence);
    problem_->Wrap(FromDIP(kTextWidth));
    problem_->Show(!sentence.empty());
    // Screen readers read it with the field the focus goes back to.
    a11y::SetDescription(first_, sentence);
    if (repeat_)
        a11y::SetDescription(repeat_, sentence);
    // The line may have appeared, vanished or changed its height, so the dialog is laid out and
    // then resized to fit.
    Layout();
    Fit();
}

bool PassphraseDialog::Remember() const
{
    // Without the box the answer is false, so nothing is put in the keyring.
    return remember_ && remember_->GetValue();
}

void PassphraseDialog::SetRemember(bool remember)
{
    if (remember_)
        remember_->SetValue(remember);
}

bool PassphraseDialog::TextShown() const
{
    // Asks the entry rather than the checkbox, so the answer is what the field really shows.
    GtkEntry* entry = EntryOf(first_);
    return entry && gtk_entry_get_visibility(entry);
}

void PassphraseDialog::OnOK(wxCommandEvent&)
{
    // When Accept refuses, the dialog stays open with the problem shown.
    if (Accept())
        EndModal(wxID_OK);
}

void PassphraseDialog::OnShowToggled(wxCommandEvent&)
{
    const bool shown = show_->GetValue();
    for (wxTextCtrl* field : {first_, repeat_}) {
        if (GtkEntry* entry = EntryOf(field))
            gtk_entry_set_visibility(entry, shown);
    }
}

void PassphraseDialog::OnTyped(wxCommandEvent& event)
{
    // Lets the event go on to other handlers, since this one only watches the typing.
    event.Skip();
    if (!meter_.Gauge())
        return;
    // Rated from the entry's own buffer, as Accept takes it.
    fx::SecretString typed;
    Take(first_, typed);
    meter_.Rate(wxString::FromUTF8(typed.bytes));
}
