// SPDX-License-Identifier: Apache-2.0
// The application object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/snglinst.h>

#include "core/config/Keychain.h"
#include "gui/HandOver.h"
#include "gui/WarmUp.h"

class dropFrame;

class ferrox : public wxApp {
public:
    ferrox();
    // Starts the toolkit, then the warm-up.
    bool Initialize(int& argc, wxChar** argv) override;
    // A start given files (or none) while a window of the same user and
    // display runs hands them to that window and ends; otherwise it opens
    // its window and encrypts the files given into its vault.
    bool OnInit() override;
    int OnRun() override;

    // Waits for the warm-up's threads; whoever changes the environment
    // while the program runs calls it first.
    void AwaitWarmUp() { warmUp_.Await(); }

    // The start-up sequence: image handlers, keychain, geometry, main window
    // (shown and recorded as the top window).
    dropFrame* StartUp();
    // Another main window on the same keychain, a little below and to the
    // right of `from` (the window it was asked from), shown.
    dropFrame* OpenWindow(const wxWindow* from);

    // Files handed over (by a later start, or on this one's command line):
    // encrypted into the vault of the main window with its selected key, or
    // one asked for when none is selected, as a drop is; no paths brings the
    // window to the front.  False when no main window is open.
    bool TakeHandOver(std::vector<std::string> paths);

    // The keychain this window uses (opened by StartUp).
    fx::InstalledKeychain& Keychain() { return keychain_; }

    // True when the keychain in use is the program-folder file.
    bool keychainMoved = false;

private:
    // The setting is added to the environment before any other thread runs.
    ToolkitWithoutGl withoutGl_;
    // Started as soon as the toolkit has started: its threads run while the
    // main window is built.
    WarmUp warmUp_;
    fx::InstalledKeychain keychain_;
    // Takes the program's lock for this user and display; true when no
    // other program holds it.
    bool ClaimDisplay();
    // The main window that takes handed-over files (the active one first).
    dropFrame* HandOverWindow() const;
    void RunHandOvers();
    void EncryptHandedOver(dropFrame& frame, const wxArrayString& paths);

    // Held while this program runs: another start of it for the same user
    // and display sees it and hands its files over through the socket.
    // A folder that went first (a test's) leaves no lock file to remove:
    // letting go says nothing then.
    struct QuietRelease {
        void operator()(wxSingleInstanceChecker* checker) const;
    };
    std::unique_ptr<wxSingleInstanceChecker, QuietRelease> running_;
    std::unique_ptr<handover::Server> handOverServer_;
    std::vector<wxArrayString> handedOver_;  // waiting for the window to be free
    bool runningHandOvers_ = false;
    bool gaveOver_ = false;  // this start handed its files over: it ends at once
};

// The running application object (null when the application is not a ferrox).
ferrox* TheApp();
