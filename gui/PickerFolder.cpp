// SPDX-License-Identifier: Apache-2.0
#include "gui/PickerFolder.h"

#include <wx/filefn.h>
#include <wx/utils.h>

namespace {
wxString& LastUsed()
{
    static wxString folder;
    return folder;
}
} // namespace

wxString PickerStartFolder()
{
    // A folder used earlier may have gone meanwhile.
    if (!LastUsed().empty() && wxDirExists(LastUsed()))
        return LastUsed();
    return wxGetHomeDir();
}

void RememberPickerFolder(const wxString& folder)
{
    if (!folder.empty())
        LastUsed() = folder;
}
