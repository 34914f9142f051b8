#include "core/config/WindowGeometry.h"

#include <wx/confbase.h>

#include "core/config/VaultRegistry.h"

namespace fx {

namespace {

const char* const kSizeX = "/General/sizeX";
const char* const kSizeY = "/General/sizeY";
const char* const kPosX = "/General/posX";
const char* const kPosY = "/General/posY";
constexpr int kStoredHeightLess = 55;

bool Apply(wxFileConfig& cfg, const WindowGeometry& g)
{
    cfg.Write(kSizeX, g.width);
    cfg.Write(kSizeY, g.height - kStoredHeightLess);
    cfg.Write(kPosX, g.x);
    cfg.Write(kPosY, g.y);
    return true;
}

} // namespace

WindowGeometry ReadWindowGeometry(wxConfigBase& cfg)
{
    WindowGeometry g;
    long value = 0;
    if (cfg.Read(kSizeX, &value))
        g.width = static_cast<int>(value);
    if (cfg.Read(kSizeY, &value))
        g.height = static_cast<int>(value) + kStoredHeightLess;
    if (cfg.Read(kPosX, &value))
        g.x = static_cast<int>(value);
    if (cfg.Read(kPosY, &value))
        g.y = static_cast<int>(value);
    return g;
}

ConfigResult StoreWindowGeometry(const WindowGeometry& geometry)
{
    return ChangeKeychain([&](wxFileConfig& cfg) { return Apply(cfg, geometry); });
}

ConfigResult StoreWindowGeometry(const wxString& path, const WindowGeometry& geometry)
{
    return ChangeConfigFile(path, [&](wxFileConfig& cfg) { return Apply(cfg, geometry); });
}

} // namespace fx
