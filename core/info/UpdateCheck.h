// SPDX-License-Identifier: Apache-2.0
// The update check and the web addresses of the product site (window-free parts).
#pragma once

#include <cstddef>
#include <wx/string.h>

namespace fx {

constexpr int kBuiltInVersion = 102;  // 1.2
constexpr int kVersionMajor = kBuiltInVersion / 100;
constexpr int kVersionMinor = kBuiltInVersion % 100;

// Paths on the product web site.
constexpr const char* kVersionPagePath = "/ferrox/macVer.html";
constexpr const char* kDownloadPath = "/downloads/ferrox.dmg";
constexpr const char* kReleaseNotesPath = "/theferrox-release-notes.html";
constexpr const char* kHomePagePath = "/";
constexpr const char* kTourPath = "/tour.php";

// Only this much of the version page is ever examined.
constexpr size_t kVersionPageReadSize = 4096;

// The version a page announces: the three characters after the one that
// follows the first "title", converted like strtol; 0 when there is no marker.
int ParseVersionPage(const char* data, size_t size);

// Host of the product web site: "/General/siteHost" of the keychain (never
// written by the program), with a built-in default.
wxString SiteHost();
// "http://" + host + path.
wxString SiteUrl(const wxString& path);

} // namespace fx
