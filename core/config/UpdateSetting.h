// SPDX-License-Identifier: Apache-2.0
// Whether the window looks for a newer version at start-up: the keychain's
// "/General/checkForUpdates", over a system-wide default that an installed
// package may provide, over "on".
#pragma once

#include <wx/string.h>

#include "core/config/SharedConfig.h"

namespace fx {

class InstalledKeychain;

constexpr const char* kCheckForUpdatesKey = "/General/checkForUpdates";

// The system-wide defaults file, same format as the keychain; only the
// Debian package installs it (with the check turned off).
constexpr const char* kSystemDefaultsPath = "/usr/share/theferrox/defaults.conf";

// "0" and "false" (any case, surrounding blanks ignored) turn the check off;
// any other value leaves it on.
bool UpdateCheckValueIsOn(const wxString& value);

// The setting as the files are now: the entry of the keychain file
// `keychain` when it has one, else the entry of `systemDefaults` when that
// has one, else on.  Unreadable files count as having no entry.
bool CheckForUpdatesEnabled(const wxString& keychain, const wxString& systemDefaults = kSystemDefaultsPath);

// Writes the entry ("1" or "0") as one transaction on the keychain file
// `keychain` uses; every other line stays as it is.
ConfigResult StoreCheckForUpdates(InstalledKeychain& keychain, bool on);

} // namespace fx
