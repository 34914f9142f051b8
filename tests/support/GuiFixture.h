// SPDX-License-Identifier: Apache-2.0
// The fixture of the window tests: every test runs the real windows with its
// own temporary HOME and working directory, and every modal dialog must be
// expected (caption, message, buttons) and is answered through the toolkit's
// modal-dialog hook.  A dialog that no test expects fails the test.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/string.h>

#include "support/LogCapture.h"
#include "support/TempDir.h"

// The hook behind FX_TEST_DIALOG: failures become test failures, and an
// unexpected dialog is cancelled instead of being shown.
#include <wx/testing.h>

class DialogHook : public wxTestingModalHook {
public:
    DialogHook(const char* file, int line, const char* func);
    ~DialogHook() override;
    static bool Active();

protected:
    int Enter(wxDialog* dlg) override;
    void ReportFailure(const wxString& msg) override;
};

// Runs `code` and requires exactly the listed dialogs, in order.
#define FX_TEST_DIALOG(code, ...)                                              \
    {                                                                          \
        DialogHook wx_hook(__FILE__, __LINE__, __func__);                      \
        wxCALL_FOR_EACH(WX_TEST_IMPL_ADD_EXPECTATION, __VA_ARGS__)             \
        code;                                                                  \
        wx_hook.CheckUnmetExpectations();                                      \
    }

// A message box with this caption, text, buttons (wxOK or wxYES_NO) and icon
// (wxICON_EXCLAMATION, wxICON_INFORMATION, wxICON_QUESTION), answered with
// `answer`: the toolkit's own box or one of the program's (a summary box).
class ExpectMessage : public wxExpectModalBase<wxMessageDialogBase, ExpectMessage> {
public:
    ExpectMessage(const wxString& caption, const wxString& message, long buttons, long icon,
                  int answer = wxID_OK);

protected:
    int OnInvoked(wxMessageDialogBase* dlg) const override;
    wxString GetDefaultDescription() const override;

private:
    wxString caption_, message_;
    long buttons_, icon_;
    int answer_;
};

// Shorthands for the program's three kinds of message box.
ExpectMessage ExpectError(const wxString& caption, const wxString& message);  // OK, exclamation
ExpectMessage ExpectInfo(const wxString& caption, const wxString& message);   // OK, information
ExpectMessage ExpectQuestion(const wxString& caption, const wxString& message, bool yes);
// A Yes/No question whose default is No, answered with `answer` (wxID_YES,
// wxID_NO, or wxID_CANCEL as Escape and the close box give).
ExpectMessage ExpectCautious(const wxString& caption, const wxString& message, int answer);
// The replace question of a batch: Yes, No, "Yes to all" (wxID_HELP), "No to
// all" (wxID_CANCEL, as Escape and the close box give), No the default.
ExpectMessage ExpectReplaceInBatch(const wxString& message, int answer);

// A directory picker with this message; answered with `path` (OK) or cancelled
// when `path` is empty.
class ExpectDirPicker : public wxExpectModalBase<wxDirDialog, ExpectDirPicker> {
public:
    ExpectDirPicker(const wxString& message, const wxString& path);

protected:
    int OnInvoked(wxDirDialog* dlg) const override;
    wxString GetDefaultDescription() const override;

private:
    wxString message_, path_;
};

// A file dialog with this message; answered with `path` (OK) or cancelled when empty.
class ExpectFilePicker : public wxExpectModalBase<wxFileDialog, ExpectFilePicker> {
public:
    ExpectFilePicker(const wxString& message, const wxString& path);

protected:
    int OnInvoked(wxFileDialog* dlg) const override;
    wxString GetDefaultDescription() const override;

private:
    wxString message_, path_;
};

// Any dialog of type T, handled by `fn` (which fills its controls and returns the result).
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    ExpectDialog(std::function<int(T*)> fn, const wxString& what) : fn_(std::move(fn))
    {
        this->m_description = what;
    }

protected:
    int OnInvoked(T* dlg) const override { return fn_(dlg); }

private:
    std::function<int(T*)> fn_;
};

class dropFrame;

// Runs the toolkit's events until `done` holds: between looks it sleeps in
// the event loop until an event arrives (an X event, a folder a chooser has
// read, a worker's result, a timer), and at least every 10 ms looks again
// for what no event announces (a file another process writes).  False when
// `done` still does not hold after `limit`.
[[nodiscard]] bool PumpUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(5));

// A menu or tool command sent to the main window, as a click sends it.
void Command(dropFrame* frame, int id);
// The window comes to the front, as when the user clicks it.
void Activate(dropFrame* frame);
// A value as it stands in a configuration file on disk ("<none>" when absent),
// read without variable expansion.
wxString OnDisk(const wxString& file, const wxString& key);

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Folders of this test.
    wxString Home() const { return root_ / "home"; }
    wxString Work() const { return root_ / "work"; }
    wxString Dropbox() const { return Home() + "/Dropbox"; }
    wxString VaultDir() const { return Dropbox() + "/Ferrox"; }
    wxString KeychainPath() const { return Home() + "/Library/Application Support/Ferrox.conf"; }
    wxString Temp(const wxString& name) const { return root_ / name; }

    // Writes the keychain before start-up (INI text); the update check is
    // pointed at a closed local port unless the text sets "siteHost" itself.
    void WriteKeychain(const std::string& ini);
    // Creates Dropbox/Ferrox so that start-up opens the vault without asking.
    void MakeVault();

    // Starts the program as the application does (keychain, main window,
    // shown).  Dialogs shown during start-up must be expected by the caller
    // (wrap the call in FX_TEST_DIALOG).
    dropFrame* StartProgram();
    // Closes the main window and deletes the keychain object (saving it), as at exit.
    void CloseProgram();

    // Lets pending events and idle handlers run.
    void Pump(int rounds = 3);
    // Lets everything the X server made of the input sent so far (xdotool's
    // key presses, a focus change) arrive and be handled: round trips to the
    // server and pumping until nothing is left to do.
    void Settle();
    // Saves a screenshot of the whole virtual screen under build/screenshots;
    // returns the PNG file's path.
    wxString Screenshot(const wxString& name);

    LogCapture& Log() { return LogCapture::Get(); }

    dropFrame* frame = nullptr;

private:
    TempDir root_;
    wxString oldCwd_;
};
