// SPDX-License-Identifier: Apache-2.0
// The user's language, for the window program and ferroxctl alike: the
// messages of the locale the environment names (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), from the catalogs "theferrox" and the toolkit's own
// ("wxstd"), and GTK's, which follow the C library's locale.
//
// Only the language changes: character classes and numbers stay those of the
// "C" locale, so that nothing the programs read or write (the keychain,
// vault.conf, key files, letter-case rules of names) depends on the user's
// language.
#pragma once

#include <wx/string.h>

namespace fx {

// The name under which the catalogs are installed: share/locale/LANG/LC_MESSAGES/theferrox.mo.
constexpr const char* kCatalogName = "theferrox";

// The compiled catalogs of the installation that `executable` belongs to,
// PREFIX/share/locale, when it lies in PREFIX/bin (ferroxctl) or in
// PREFIX/<install folder>/theFerrox.app/Contents/MacOS (the window program)
// and that folder exists; empty otherwise.
[[nodiscard]] wxString InstalledLocaleFolder(const wxString& executable);

// Sets the locale's messages from the environment and loads the catalogs,
// looked for in the installation's folder, else, for a program that lies in
// the build folder (the build tree's programs and the tests), in the build
// folder's compiled catalogs, <build>/locale; then in the system's.  English, the language of the sources, needs no catalog; a
// language without one stays English too, so nothing here fails.
void UseUserLanguage(const wxString& executable);

// Loads the catalogs of the language set (UseUserLanguage does), anew.
void LoadCatalogs();

// While one lives, the program's own messages are the sources' English
// (what scripts read: the lines of "ferroxctl list"); the user's language
// comes back when it ends, its catalogs loaded again (a translation taken
// by reference before must not be used after).
class SourceLanguageWords {
public:
    SourceLanguageWords();
    ~SourceLanguageWords();
    SourceLanguageWords(const SourceLanguageWords&) = delete;
    SourceLanguageWords& operator=(const SourceLanguageWords&) = delete;
};

} // namespace fx
