// The "Encrypting"/"Decrypting" progress window: a progress observer that
// shows an application-modal, cancellable progress dialog.
#pragma once

#include <functional>
#include <memory>

#include <wx/progdlg.h>

#include "core/vault/VaultFile.h"

class ProgressWindow : public fx::ProgressObserver {
public:
    ProgressWindow(wxWindow* parent, const wxString& title, const wxString& message);
    ~ProgressWindow() override;

    void Begin(uint64_t range) override;
    bool Update(uint64_t value) override;
    void End() override;
    bool Cancelled() override;

    // The dialog while it is shown, else null.
    wxProgressDialog* Dialog() const { return dialog_.get(); }

    // Called with each dialog right after it was created (lets the window
    // tests look at it and press its Cancel button).
    using ShownHook = std::function<void(wxProgressDialog&)>;
    static void SetShownHook(ShownHook hook);

private:
    int Scaled(uint64_t value) const;

    wxWindow* parent_;
    wxString title_;
    wxString message_;
    uint64_t range_ = 0;
    int shift_ = 0;  // ranges of 2 GiB and more are scaled down to fit the dialog's int
    std::unique_ptr<wxProgressDialog> dialog_;
};
