// SPDX-License-Identifier: Apache-2.0
#include "core/info/UpdateCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <wx/translation.h>

#include "core/config/KeychainKeys.h"
#include "core/config/SharedConfig.h"

namespace fx {

namespace {
constexpr char kMarker[] = "title";
constexpr size_t kMarkerLength = sizeof(kMarker) - 1;
constexpr const char* kDefaultSiteHost = "www.theferrox.com";
}

wxString NewVersionSentence(int version)
{
    return wxString::Format(_("There is a new version of theFerrox: %d.%d."), version / 100, version % 100);
}

int ParseVersionPage(const char* data, size_t size)
{
    if (!data)
        return 0;
    const char* end = data + size;
    // The page may hold NUL bytes: search the bytes, not a C string.
    const char* p = std::search(data, end, kMarker, kMarker + kMarkerLength);
    if (p == end)
        return 0;

    // One character after the marker is skipped; the next three are the number.
    const size_t from = static_cast<size_t>(p - data) + kMarkerLength + 1;
    const size_t to = std::min(from + 3, size);
    char text[4] = {0, 0, 0, 0};
    if (from < to)
        std::memcpy(text, data + from, to - from);
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

wxString SiteHost(const wxString& keychain)
{
    ConfigSnapshot snapshot;
    if (keychain.empty() || !ReadConfigFile(keychain, &snapshot).ok() || !snapshot.config)
        return kDefaultSiteHost;
    return snapshot.config->Read(kSiteHostKey, kDefaultSiteHost);
}

wxString SiteUrl(const wxString& keychain, const wxString& path)
{
    return "https://" + SiteHost(keychain) + path;
}

} // namespace fx
