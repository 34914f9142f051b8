// STUB
#include "keys/DnDFile2.h"

// Returning false makes the drop end as wxDragNone, whatever was dropped.
bool DnDFile2::OnDropFiles(wxCoord, wxCoord, const wxArrayString&) { return false; }
