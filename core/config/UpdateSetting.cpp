// SPDX-License-Identifier: Apache-2.0
#include "core/config/UpdateSetting.h"

#include <optional>

#include <wx/fileconf.h>

#include "core/config/Keychain.h"

namespace fx {

namespace {

// The entry of the file at `path`, when it is there and readable.
std::optional<wxString> ReadEntry(const wxString& path)
{
    if (path.empty())
        return std::nullopt;
    ConfigSnapshot snapshot;
    // A missing file reads as an empty configuration and a file with a fault still reads as Ok, so
    // such a file can supply the entry, or simply lack it.
    if (!ReadConfigFile(path, &snapshot).ok() || !snapshot.config)
        return std::nullopt;
    wxString value;
    if (!snapshot.config->Read(kCheckForUpdatesKey, &value))
        return std::nullopt;
    return value;
}

} // namespace

bool UpdateCheckValueIsOn(const wxString& value)
{
    wxString v = value;
    v.Trim(true).Trim(false);
    // " False " and "0" turn the check off; "00", "no" and an empty value leave it on.
    return !(v == "0" || v.IsSameAs("false", false));
}

bool CheckForUpdatesEnabled(const wxString& keychain, const wxString& systemDefaults)
{
    // Presence decides, not the value: the keychain's "1" wins over a system-wide "0".
    if (const std::optional<wxString> own = ReadEntry(keychain))
        return UpdateCheckValueIsOn(*own);
    if (const std::optional<wxString> system = ReadEntry(systemDefaults))
        return UpdateCheckValueIsOn(*system);
    return true;
}

ConfigResult StoreCheckForUpdates(InstalledKeychain& keychain, bool on)
{
    // The lambda's result is the transaction's: false abandons the change.
    return keychain.Change([on](ConfigDocument& doc) { return doc.WriteKey(kCheckForUpdatesKey, on ? "1" : "0"); });
}

} // namespace fx
