// Opening a vault directory into the file list.
#pragma once

#include <wx/string.h>

class ferList;

// The result when no vault was opened.
extern const wxString kNotSet;

// Settles, creates if the user agrees, and opens a vault directory, filling the
// file list.  Returns the vault directory or "Not Set".
wxString openVault(ferList* list, wxString& path, bool dropboxRoot, bool noDropboxPrompt,
                   bool keepListShown);
