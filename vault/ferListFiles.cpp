// STUB
#include "vault/ferList.h"

bool ferList::AddFile(const wxString&, const wxString&) { return false; }
bool ferList::EncryptFile(const wxString&, const wxString&, const fx::KeyRecord*) { return false; }
void ferList::DecryptSelected() {}
void ferList::SaveDecrypted(const FileRecord&) {}
bool ferList::DecryptFile(const wxString&, const wxString&) { return false; }
void ferList::OnItemActivated(wxListEvent&) {}
// Skip lets the key event go on to the list control's own handling; without it, arrow keys would
// stop moving the selection once this handler is bound.
void ferList::OnListKeyDown(wxKeyEvent& e) { e.Skip(); }
