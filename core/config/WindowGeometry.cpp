// SPDX-License-Identifier: Apache-2.0
#include "core/config/WindowGeometry.h"

#include <wx/confbase.h>

#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"

namespace fx {

namespace {

// Maps a WindowGeometry to four long entries in a configuration and back. Both store overloads
// pass the same helper to a locked change of the document, so they write identical entries and
// differ only in how the file is found. The height offset is subtracted there and added back by
// the reader, so the two must change together.
constexpr int kStoredHeightLess = 55;

// The four entries; one that holds its value already keeps its line.
bool Apply(ConfigDocument& doc, const WindowGeometry& g)
{
    doc.WriteLong(kSizeXKey, g.width);
    doc.WriteLong(kSizeYKey, g.height - kStoredHeightLess);
    doc.WriteLong(kPosXKey, g.x);
    doc.WriteLong(kPosYKey, g.y);
    return true;
}

} // namespace

WindowGeometry ReadWindowGeometry(wxConfigBase& cfg)
{
    WindowGeometry g;
    long value = 0;
    if (cfg.Read(kSizeXKey, &value))
        g.width = static_cast<int>(value);
    // The offset is added only when an entry was read: a stored 525 gives 580, and a missing entry
    // leaves the default 580 as it is.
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
    return keychain.Change([&](ConfigDocument& doc) { return Apply(doc, geometry); });
}

ConfigResult StoreWindowGeometry(const wxString& path, const WindowGeometry& geometry)
{
    return ChangeConfigDocument(path, [&](ConfigDocument& doc, bool) { return Apply(doc, geometry); });
}

} // namespace fx
