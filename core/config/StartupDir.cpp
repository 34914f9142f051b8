// SPDX-License-Identifier: Apache-2.0
#include "core/config/StartupDir.h"

#include <wx/filefn.h>
#include <wx/filename.h>

namespace fx {

// Strips the bundle's inner directories from the executable's path to find the folder around it,
// and makes that the working directory when the current one is a start-up place.
wxString BundleParentFolder(const wxString& executable)
{
    wxFileName exe(executable);
    const wxArrayString dirs = exe.GetDirs();
    const size_t n = dirs.size();
    // The length test comes first because n is unsigned: with two directories, n - 3 would wrap
    // around.
    if (n < 3 || dirs[n - 1] != "MacOS" || dirs[n - 2] != "Contents" || !dirs[n - 3].EndsWith(".app"))
        return wxString();
    // From /Apps/X.app/Contents/MacOS/prog this leaves /Apps.
    exe.RemoveLastDir();
    exe.RemoveLastDir();
    exe.RemoveLastDir();
    return exe.GetPath();
}

bool ApplyBundleWorkingDirectory(const wxString& executable)
{
    const wxString cwd = wxGetCwd();
    if (cwd != "/" && !cwd.EndsWith("/Contents/MacOS"))
        return false;
    const wxString folder = BundleParentFolder(executable);
    return !folder.empty() && wxSetWorkingDirectory(folder);
}

} // namespace fx
