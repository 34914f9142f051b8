// STUB
#include "app/dropFrame.h"

void dropFrame::removeVaultFromChoice(int) {}
wxString dropFrame::pickVaultDirectory() { return wxString(); }
void dropFrame::OnAddVault(wxCommandEvent&) {}
void dropFrame::OnRenameVault(wxCommandEvent&) {}
void dropFrame::OnForgetVault(wxCommandEvent&) {}
void dropFrame::OnMoveKeychain(wxCommandEvent&) {}
void dropFrame::OnResetDropboxPath(wxCommandEvent&) {}
void dropFrame::OnVaultChoice(wxCommandEvent&) {}
