// SPDX-License-Identifier: Apache-2.0
// The dialogs that ask for the keychain's passphrase.  A new passphrase
// (Protect Keychain, Change Passphrase) is typed twice, rated by the key
// dialog's strength meter, and may be remembered in the login keyring;
// Protect also says that a forgotten passphrase cannot be recovered.  The
// passphrase of a protected keychain (Unlock Keychain, and again before
// Remove Protection and Export Key) is typed once.  "Show passphrase" shows
// the typed text.  What was typed is taken into wiped memory as it leaves
// the fields, and the fields are emptied when the dialog closes.
#pragma once

#include <wx/dialog.h>

#include "core/crypto/Secret.h"
#include "gui/StrengthMeter.h"

class wxCheckBox;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

class PassphraseDialog : public wxDialog {
public:
    enum class Kind {
        New,       // typed twice, rated, with "Remember in the login keyring"
        Existing,  // typed once
    };
    // `intro`: the line above the fields (the warning of Protect, the
    // keychain Unlock opens, the export's warning); none when empty.
    PassphraseDialog(wxWindow* parent, Kind kind, const wxString& title, const wxString& intro);
    ~PassphraseDialog() override;

    // What OK does before the dialog closes: takes the passphrase from the
    // fields.  A new one must not be empty and its two entries must match;
    // otherwise the core's sentence shows in the dialog (Problem), the
    // fields keep what was typed and false comes back.
    [[nodiscard]] bool Accept();
    // The passphrase the last Accept took.
    const fx::SecretString& Passphrase() const { return passphrase_; }

    // A sentence shown under the fields (a wrong passphrase, when the
    // dialog is shown again); empty hides it.
    void SetProblem(const wxString& sentence);
    // Empties the fields (they are emptied at every close too).
    void Clear();

    // "Remember in the login keyring" (a new passphrase only).
    bool Remember() const;
    void SetRemember(bool remember);

    // The controls, for tests and the accessibility checks.
    wxTextCtrl* PassphraseField() const { return first_; }
    wxTextCtrl* RepeatField() const { return repeat_; }  // null for an existing passphrase
    wxCheckBox* ShowToggle() const { return show_; }
    wxCheckBox* RememberBox() const { return remember_; }  // null for an existing passphrase
    wxStaticText* ProblemLine() const { return problem_; }
    const StrengthMeter* Meter() const { return meter_.Gauge() ? &meter_ : nullptr; }
    // The fields show their text (Show passphrase is ticked).
    bool TextShown() const;

    // Shows and ends modally; the fields are emptied before it returns.
    int ShowModal() override;

private:
    void OnOK(wxCommandEvent& event);
    void OnShowToggled(wxCommandEvent& event);
    void OnTyped(wxCommandEvent& event);

    Kind kind_;
    wxTextCtrl* first_ = nullptr;
    wxTextCtrl* repeat_ = nullptr;
    wxCheckBox* show_ = nullptr;
    wxCheckBox* remember_ = nullptr;
    wxStaticText* problem_ = nullptr;
    StrengthMeter meter_{static_cast<wxStaticText*>(nullptr), static_cast<wxGauge*>(nullptr)};
    fx::SecretString passphrase_;
};
