// SPDX-License-Identifier: Apache-2.0
// The application object.
#pragma once

#include <wx/app.h>

class dropFrame;

class ferrox : public wxApp {
public:
    ferrox();
    bool OnInit() override;

    // The start-up sequence: image handlers, keychain, geometry, main window
    // (shown and recorded as the top window).
    dropFrame* StartUp();

    // True when the keychain in use is the program-folder file.
    bool keychainMoved = false;
};

// The running application object (null when the application is not a ferrox).
ferrox* TheApp();
