// SPDX-License-Identifier: Apache-2.0
// The main window's size and place, kept in the keychain ("/General").
//
// The stored height is the outer height less 55 (the value's meaning in
// keychains written so far); reading adds the 55 back to a stored value.
#pragma once

#include "core/config/SharedConfig.h"

class wxConfigBase;

namespace fx {

class InstalledKeychain;

struct WindowGeometry {
    int x = 10;        // outer frame, screen coordinates
    int y = 100;
    int width = 560;   // outer size
    int height = 580;
};

// The geometry as `cfg` holds it; missing or unreadable entries take the defaults.
WindowGeometry ReadWindowGeometry(wxConfigBase& cfg);

// Writes the four entries as one transaction on the keychain file `keychain` uses.
ConfigResult StoreWindowGeometry(InstalledKeychain& keychain, const WindowGeometry& geometry);
// The same on the configuration file `path`.
ConfigResult StoreWindowGeometry(const wxString& path, const WindowGeometry& geometry);

} // namespace fx
