// SPDX-License-Identifier: Apache-2.0
#include "support/Folder.h"

#include <algorithm>

#include <wx/dir.h>
#include <wx/log.h>

std::vector<std::string> ListFolder(const wxString& dir, Listed what)
{
    std::vector<std::string> names;
    wxLogNull quiet;  // a folder that is not there lists nothing
    wxDir d(dir);
    // A folder that cannot be opened gives the same empty list as one with no entries, so a caller
    // cannot tell them apart.
    if (!d.IsOpened())
        return names;
    // Without wxDIR_DOTDOT, "." and ".." stay out although hidden entries are listed.
    const int flags = wxDIR_FILES | wxDIR_HIDDEN | (what == Listed::FilesAndFolders ? wxDIR_DIRS : 0);
    wxString name;
    for (bool more = d.GetFirst(&name, wxEmptyString, flags); more; more = d.GetNext(&name))
        names.push_back(name.utf8_string());
    // wxDir promises no order. This one goes by UTF-8 bytes, whatever the locale: "Z", "a", "ä".
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> NamesIn(const wxString& dir, Listed what)
{
    const std::vector<std::string> names = ListFolder(dir, what);
    return std::set<std::string>(names.begin(), names.end());
}
