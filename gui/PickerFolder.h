// SPDX-License-Identifier: Apache-2.0
// Where the file and folder pickers start: the folder last used in this run,
// else the user's home folder.  Never the working directory, which is the
// program's folder (not writable when the program is installed).
#pragma once

#include <wx/string.h>

wxString PickerStartFolder();
// A folder the user picked in, or picked.
void RememberPickerFolder(const wxString& folder);
