// SPDX-License-Identifier: Apache-2.0
#include "gui/StrengthMeter.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/keys/PasswordStrength.h"
#include "gui/Accessible.h"

StrengthMeter::StrengthMeter(wxWindow* parent, wxSizer* box)
{
    line_ = new wxStaticText(parent, wxID_STATIC, fx::NoPasswordStrengthLine());
    box->Add(line_, 0, wxALL, 5);
    gauge_ = new wxGauge(parent, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    // Expanded to the full width, which also centres it.
    box->Add(gauge_, 0, wxALL | wxEXPAND, 5);
    Describe();
}

void StrengthMeter::Rate(const wxString& text)
{
    if (text.empty()) {
        gauge_->SetValue(0);
        line_->SetLabel(fx::NoPasswordStrengthLine());
        Describe();
        return;
    }
    Show(fx::PasswordStrength(text));
}

void StrengthMeter::Show(int score)
{
    gauge_->SetValue(score);
    line_->SetLabel(fx::StrengthLine(score));
    Describe();
}

void StrengthMeter::Describe()
{
    // The line reads "Strength: Weak": the gauge is named by its caption and
    // described by the word, as the user types.
    const wxString line = line_->GetLabel();
    a11y::SetName(gauge_, line.BeforeFirst(':').Trim());
    a11y::SetDescription(gauge_, line.AfterFirst(':').Trim(false));
}
