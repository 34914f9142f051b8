// SPDX-License-Identifier: Apache-2.0
// The "Encrypting"/"Decrypting" progress window: a progress observer that
// shows an application-modal, cancellable progress dialog.
#pragma once

#include <chrono>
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
    // Called with a batch's dialog before each of its updates (lets the
    // window tests press Cancel in the middle of a batch).
    static void SetUpdateHook(ShownHook hook);
    static void Shown(wxProgressDialog& dialog);
    static void Updating(wxProgressDialog& dialog);

private:
    int Scaled(uint64_t value) const;

    wxWindow* parent_;
    wxString title_;
    wxString message_;
    uint64_t range_ = 0;
    int shift_ = 0;  // ranges of 2 GiB and more are scaled down to fit the dialog's int
    std::unique_ptr<wxProgressDialog> dialog_;
};

// One progress window over a whole batch of files: its line names the file
// at work ("Encrypting 37 of 200: name"), its bar runs over the bytes of all
// files (plus one step per file, so empty files count too), and Cancel stops
// the batch between files and inside one.  The window repaints and takes
// the Cancel button while the batch runs; every other window is disabled.
class BatchProgress : public fx::ProgressObserver {
public:
    BatchProgress(wxWindow* parent, const wxString& title, uint64_t range);
    ~BatchProgress() override;

    // Before each file: shows its line.  False when the user cancelled.
    bool StartFile(const wxString& line, uint64_t size);
    void FinishFile();
    // Closes the window (before the summary box).
    void Close();

    void Begin(uint64_t) override {}
    bool Update(uint64_t value) override;  // value: bytes of the current file
    void End() override {}
    bool Cancelled() override;

    wxProgressDialog* Dialog() const { return dialog_.get(); }

private:
    int Scaled(uint64_t value) const;
    bool Show(uint64_t value);

    uint64_t range_ = 0;
    int shift_ = 0;
    uint64_t base_ = 0;   // the steps of the files before this one
    uint64_t size_ = 0;   // the current file's bytes
    wxString line_;
    bool lineFitted_ = false;  // line_ already shortened to the screen
    std::chrono::steady_clock::time_point lastShown_;
    std::unique_ptr<wxProgressDialog> dialog_;
};
