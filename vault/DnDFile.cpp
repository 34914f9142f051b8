// STUB
#include "vault/DnDFile.h"

// Reports each drop as accepted and ignores position and names.
bool DnDFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString&) { return true; }
