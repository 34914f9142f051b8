// SPDX-License-Identifier: Apache-2.0
#include "core/config/Translations.h"

#include <clocale>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/translation.h>

#include "core/config/StartupDir.h"

namespace fx {

namespace {

// PREFIX/share/locale when `folder` is PREFIX/`tail` (whole folder names).
wxString LocaleBeside(const wxString& folder, const wxString& tail)
{
    wxFileName dir = wxFileName::DirName(folder);
    const wxArrayString want = wxFileName::DirName("/" + tail).GetDirs();
    const wxArrayString have = dir.GetDirs();
    if (want.empty() || have.size() <= want.size())
        return wxString();
    for (size_t i = 0; i < want.size(); ++i)
        if (have[have.size() - want.size() + i] != want[i])
            return wxString();
    for (size_t i = 0; i < want.size(); ++i)
        dir.RemoveLastDir();
    dir.AppendDir("share");
    dir.AppendDir("locale");
    const wxString path = dir.GetPath();
    return wxDirExists(path) ? path : wxString();
}

} // namespace

wxString InstalledLocaleFolder(const wxString& executable)
{
    const wxString bundleFolder = BundleParentFolder(executable);
    if (!bundleFolder.empty())
        return LocaleBeside(bundleFolder, FERROX_INSTALL_FOLDER);
    return LocaleBeside(wxFileName(executable).GetPath(), "bin");
}

void UseUserLanguage(const wxString& executable)
{
    // The messages (and dates) of the user's locale; GTK and the C library's
    // gettext read LC_MESSAGES, and the language list LANGUAGE only when it
    // is not "C".  Character classes stay "C" as the toolkit started (the
    // letter-case rules of key and group names are the same for every
    // user), and so do numbers.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_CTYPE, "C");
    std::setlocale(LC_NUMERIC, "C");

    const wxString installed = InstalledLocaleFolder(executable);
    if (!installed.empty())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(installed);
#ifdef FERROX_BUILD_DIR
    // The build folder's compiled catalogs, for the programs and tests that
    // lie in the build folder: never for an installed copy.
    const wxString build = FERROX_BUILD_DIR;
    if (installed.empty() && executable.StartsWith(build + "/") && wxDirExists(build + "/locale"))
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(build + "/locale");
#endif

    LoadCatalogs();
}

void LoadCatalogs()
{
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);  // owned by the toolkit from here
    // Either missing (English, or a language without a catalog) leaves the
    // sources' English, which is all a failure could mean here.
    (void)translations->AddStdCatalog();
    (void)translations->AddCatalog(kCatalogName);
}

SourceLanguageWords::SourceLanguageWords()
{
    // A set of translations without catalogs: every message as it is written.
    wxTranslations::Set(new wxTranslations);
}

SourceLanguageWords::~SourceLanguageWords()
{
    LoadCatalogs();
}

} // namespace fx
