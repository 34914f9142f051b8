// Window-free helpers of the vault registry ("/VaultManager").
#pragma once

#include <wx/string.h>

namespace fx {

// The name Add Vault gives a directory: its last component without its
// extension, unless the dot comes first ("Project.files" -> "Project", ".secret" stays).
wxString VaultNameFromPath(const wxString& dir);

// "/VaultManager/Vault%d/path" and "/VaultManager/Vault%d/name".
wxString VaultPathKey(int vault);
wxString VaultNameKey(int vault);

} // namespace fx
