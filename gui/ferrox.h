// SPDX-License-Identifier: Apache-2.0
// The application object.
#pragma once

#include <memory>

#include <wx/app.h>
#include <wx/snglinst.h>

#include "core/config/Keychain.h"
#include "gui/WarmUp.h"

class dropFrame;

class ferrox : public wxApp {
public:
    ferrox();
    // Starts the toolkit, then the warm-up.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;

    // Waits for the warm-up's threads; whoever changes the environment
    // while the program runs calls it first.
    void AwaitWarmUp() { warmUp_.Await(); }

    // The start-up sequence: image handlers, keychain, geometry, main window
    // (shown and recorded as the top window).
    dropFrame* StartUp();
    // Another main window on the same keychain, a little below and to the
    // right of `from` (the window it was asked from), shown.
    dropFrame* OpenWindow(const wxWindow* from);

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
    // Held while this program runs: another start of it for the same user
    // sees it and opens its window beside this one's.
    // A home that went first (a test's) leaves no lock file to remove:
    // letting go says nothing then.
    struct QuietRelease {
        void operator()(wxSingleInstanceChecker* checker) const;
    };
    std::unique_ptr<wxSingleInstanceChecker, QuietRelease> running_;
};

// The running application object (null when the application is not a ferrox).
ferrox* TheApp();
