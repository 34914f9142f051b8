// STUB
#include "app/dropFrame.h"

// The bodies from here on are empty: calling one changes neither the window nor the configuration,
// whatever its argument. The one that returns a value gives an empty string without asking the
// user.
void dropFrame::removeVaultFromChoice(int) {}
wxString dropFrame::pickVaultDirectory() { return wxString(); }
void dropFrame::OnAddVault(wxCommandEvent&) {}
void dropFrame::OnRenameVault(wxCommandEvent&) {}
void dropFrame::OnForgetVault(wxCommandEvent&) {}
void dropFrame::OnMoveKeychain(wxCommandEvent&) {}
void dropFrame::OnResetDropboxPath(wxCommandEvent&) {}
void dropFrame::OnVaultChoice(wxCommandEvent&) {}
void dropFrame::selectVaultInChoice(int) {}
void dropFrame::addVaultToChoice(const wxString&, int) {}
void dropFrame::SetVaultStatus(const wxString&) {}
void dropFrame::BuildVaultRegistry() {}
void dropFrame::OpenStartupVault() {}
