// SPDX-License-Identifier: Apache-2.0
// Where the file and folder pickers start: the folder last used in this run,
// else the user's home folder.  Never the working directory, which is the
// program's folder (not writable when the program is installed).
//
// Every picker the program shows is prepared as it opens (a modal-dialog
// hook of this file sees each one): a file dialog given no folder, and every
// folder picker, starts in PickerStartFolder(); and the toolkit's chooser,
// which lists the working directory among its places when that is not the
// home folder, lists it no more.
#pragma once

#include <wx/string.h>

class wxDialog;

wxString PickerStartFolder();
// A folder the user picked in, or picked.
void RememberPickerFolder(const wxString& folder);

// Prepares a file or folder picker before it is shown, as the hook does for
// every modal one; true when `dialog` is one.
bool PreparePicker(wxDialog& dialog);
