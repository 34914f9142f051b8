// SPDX-License-Identifier: Apache-2.0
// Opening a vault directory into the file list.
#pragma once

#include <optional>

#include <wx/string.h>

class ferList;

struct VaultOpening {
    wxString path;                 // the vault's path; replaced by a picked Dropbox folder
    bool dropboxRoot = false;      // `path` is a Dropbox folder: the vault is its "Ferrox" folder
    bool noDropboxPrompt = true;   // a missing path fails instead of offering the Dropbox picker
    bool keepListShown = false;    // a failure leaves the list visible (start-up hides it later)
    // A failed switch closes the open vault, so that nothing lands in a vault
    // the user switched away from; a failed Add Vault or Reset Dropbox Path
    // keeps it open.
    bool closeOnFailure = true;
    wxString remembered;           // the remembered Dropbox vault directory, if any
    wxString remember;             // out: the Dropbox vault directory picked, to remember on success
    wxString tried;                // out: the vault directory looked for
};

// Settles, creates if the user agrees, and opens a vault directory in the
// list's vault session, filling the file list.  Returns the vault directory,
// none when no vault was opened.  Writes nothing to the keychain: the caller
// stores what a successful opening settled.
std::optional<wxString> openVault(ferList* list, VaultOpening& opening);

// Leaves the file list with no vault open: the index is written and closed,
// the rows go and the folder is no longer watched.
void CloseVault(ferList* list);
