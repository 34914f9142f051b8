// SPDX-License-Identifier: Apache-2.0
// The application object.
#pragma once

#include <wx/app.h>

#include "core/config/Keychain.h"
#include "gui/WarmUp.h"

class dropFrame;

class ferrox : public wxApp {
public:
    ferrox();
    bool OnInit() override;

    // The start-up sequence: image handlers, keychain, geometry, main window
    // (shown and recorded as the top window).
    dropFrame* StartUp();

    // The keychain this window uses (opened by StartUp).
    fx::InstalledKeychain& Keychain() { return keychain_; }

    // True when the keychain in use is the program-folder file.
    bool keychainMoved = false;

private:
    // Before the warm-up's threads: the setting is added to the environment
    // while no other thread reads it.
    ToolkitWithoutGl withoutGl_;
    // Started first: its threads run while the toolkit starts.
    WarmUp warmUp_;
    fx::InstalledKeychain keychain_;
};

// The running application object (null when the application is not a ferrox).
ferrox* TheApp();
// The running application's keychain.
fx::InstalledKeychain& AppKeychain();
