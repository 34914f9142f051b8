// The update check and the web addresses of the product site (window-free parts).
#pragma once

#include <cstddef>
#include <wx/string.h>

namespace fx {

constexpr int kBuiltInVersion = 102;  // 1.2

// The version a page announces: the three characters after the one that
// follows the first "title", converted like strtol; 0 when there is no marker.
int ParseVersionPage(const char* data, size_t size);

// Host of the product web site: "/General/siteHost" of the keychain (never
// written by the program), with a built-in default.
wxString SiteHost();
// "http://" + host + path.
wxString SiteUrl(const wxString& path);

} // namespace fx
