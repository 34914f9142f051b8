// SPDX-License-Identifier: Apache-2.0
// The update check and the web addresses of the product site (window-free parts).
#pragma once

#include <cstddef>
#include <wx/string.h>
#include <wx/translation.h>

namespace fx {

// The program's version, as the build states it (the project version in
// CMakeLists.txt); the update check compares major * 100 + minor.
constexpr int kVersionMajor = FERROX_VERSION_MAJOR;
constexpr int kVersionMinor = FERROX_VERSION_MINOR;
static_assert(kVersionMinor >= 0 && kVersionMinor < 100, "the version page has room for two minor digits");
constexpr int kBuiltInVersion = kVersionMajor * 100 + kVersionMinor;

// Paths on the product web site.
constexpr const char* kVersionPagePath = "/ferrox/macVer.html";
// The download link of the update dialog: the page with the Linux packages.
constexpr const char* kDownloadPath = "/downloads/linux";
constexpr const char* kReleaseNotesPath = "/theferrox-release-notes.html";
constexpr const char* kHomePagePath = "/";
constexpr const char* kTourPath = "/tour.php";

// Only this much of the version page is ever examined.
constexpr size_t kVersionPageReadSize = 4096;

// The dialog that announces a newer version: its title, its sentence for
// `version` (major * 100 + minor, as the page gives it) and its two links'
// texts (marked: translated where they are shown).
constexpr const char* kUpdateCaption = wxTRANSLATE("Update Available");
wxString NewVersionSentence(int version);
constexpr const char* kDownloadLinkText = wxTRANSLATE("You can download it by clicking this link.");
constexpr const char* kReleaseNotesLinkText = wxTRANSLATE("See the release notes by clicking this link.");

// The version a page announces: the three characters after the one that
// follows the first "title", converted like strtol; 0 when there is no marker.
[[nodiscard]] int ParseVersionPage(const char* data, size_t size);

// Host of the product web site: "/General/siteHost" of the keychain file
// `keychain` as it is now (never written by the program), with a built-in
// default when the file, or the entry, is not there.
wxString SiteHost(const wxString& keychain);
// "https://" + host + path: every page of the site, the version page too,
// is reached over TLS with the certificate checked.
wxString SiteUrl(const wxString& keychain, const wxString& path);

} // namespace fx
