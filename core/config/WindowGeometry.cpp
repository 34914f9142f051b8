// SPDX-License-Identifier: Apache-2.0
#include "core/config/WindowGeometry.h"

#include <wx/confbase.h>

#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"

namespace fx {

namespace {

// Maps the window's geometry to four configuration entries and back, with the height shifted on
// the way: 580 is stored as 525 and read back as 580. Both store functions run the same Apply
// inside a change of the file.
constexpr int kStoredHeightLess = 55;

bool Apply(wxFileConfig& cfg, const WindowGeometry& g)
{
    cfg.Write(kSizeXKey, g.width);
    cfg.Write(kSizeYKey, g.height - kStoredHeightLess);
    cfg.Write(kPosXKey, g.x);
    cfg.Write(kPosYKey, g.y);
    return true;
}

} // namespace

WindowGeometry ReadWindowGeometry(wxConfigBase& cfg)
{
    WindowGeometry g;
    long value = 0;
    // A failed read skips its assignment, so that member keeps its default.
    if (cfg.Read(kSizeXKey, &value))
        g.width = static_cast<int>(value);
    // The 55 is added only to a value that was read; the default height is already the outer one.
    if (cfg.Read(kSizeYKey, &value))
        g.height = static_cast<int>(value) + kStoredHeightLess;
    if (cfg.Read(kPosXKey, &value))
        g.x = static_cast<int>(value);
    if (cfg.Read(kPosYKey, &value))
        g.y = static_cast<int>(value);
    return g;
}

ConfigResult StoreWindowGeometry(InstalledKeychain& keychain, const WindowGeometry& geometry)
{
    return keychain.Change([&](wxFileConfig& cfg) { return Apply(cfg, geometry); });
}

ConfigResult StoreWindowGeometry(const wxString& path, const WindowGeometry& geometry)
{
    return ChangeConfigFile(path, [&](wxFileConfig& cfg) { return Apply(cfg, geometry); });
}

} // namespace fx
