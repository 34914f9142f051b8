// Window-free helpers of the vault registry ("/VaultManager").
#pragma once

#include <wx/string.h>

class wxConfigBase;

namespace fx {

// The name Add Vault gives a directory: its last component without its
// extension, unless the dot comes first ("Project.files" -> "Project", ".secret" stays).
wxString VaultNameFromPath(const wxString& dir);

// "/VaultManager/Vault%d/path" and "/VaultManager/Vault%d/name".
wxString VaultPathKey(int vault);
wxString VaultNameKey(int vault);

// "/VaultManager/numVaults" and "/VaultManager/curVault".
extern const char* const kNumVaultsKey;
extern const char* const kCurVaultKey;

// Forgetting vault `vault` of `numVaults`: moves the path and name of every
// later vault down one number.  The entries of the last vault stay behind,
// beyond the new count.
void CompactVaults(wxConfigBase* cfg, int vault, int numVaults);

} // namespace fx
