// STUB
#include "config/VaultOpening.h"

const wxString kNotSet = "Not Set";

// Ignores its arguments: the result is kNotSet for any vault.
wxString openVault(ferList*, wxString&, bool, bool, bool) { return kNotSet; }
