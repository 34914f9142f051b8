// SPDX-License-Identifier: Apache-2.0
// The strength meter of a password or passphrase field: a line "Strength:
// Good" over a gauge of the score, which the dialogs that ask for a new
// secret (the key dialog, the passphrase dialogs) share.  The gauge is named
// for screen readers by the line's caption and described by its word.
#pragma once

class wxGauge;
class wxSizer;
class wxStaticText;
class wxString;
class wxWindow;

class StrengthMeter {
public:
    // Adds the line and the gauge (the full width) to `box`, showing that
    // nothing is typed yet.
    StrengthMeter(wxWindow* parent, wxSizer* box);
    // A meter made before, by its two controls.
    StrengthMeter(wxStaticText* line, wxGauge* gauge) : line_(line), gauge_(gauge) {}

    // The rating of `text` (core/keys/PasswordStrength); an empty text says
    // that nothing is typed yet.
    void Rate(const wxString& text);
    // A score itself: a generated key's full marks.
    void Show(int score);

    wxStaticText* Line() const { return line_; }
    wxGauge* Gauge() const { return gauge_; }

private:
    void Describe();

    wxStaticText* line_ = nullptr;
    wxGauge* gauge_ = nullptr;
};
