// SPDX-License-Identifier: Apache-2.0
// Where decrypted files may not go, decided once for both front ends: no
// folder at or below a vault (every registered one and the one at work),
// and none below the folder that is copied to other computers unless the
// user agreed to that.
#pragma once

#include <vector>

#include <wx/string.h>

#include "core/vault/Outcome.h"

namespace fx {

class OutputLimits {
public:
    // No limits at all.
    OutputLimits() = default;
    // The vault folders `vaults` alone (a vault named by a path, a test's
    // folders); no synced folder.
    OutputLimits(std::vector<wxString> vaults);
    OutputLimits(std::vector<wxString> vaults, const wxString& synced, const wxString& named);

    // The limits as the keychain file `keychain` holds them now (empty: the
    // keychain in use): every registered vault's folder, the folder copied
    // to other computers, and the vault `named` (the open one, or the one a
    // command names; empty: none).
    static OutputLimits Load(const wxString& keychain, const wxString& named);

    // The vault at work; empty when none was named.
    const wxString& Named() const { return named_; }
    const std::vector<wxString>& Vaults() const { return vaults_; }

    // The user agreed to plaintext in the synced folder: it limits nothing.
    void AllowSynced() { synced_.clear(); }

    // The output folder `dir` itself: IntoVault when it is at or below a
    // vault's folder; SyncedOutput (a question, No the default) when it is at
    // or below the synced folder; otherwise Ok.
    Outcome CheckFolder(const wxString& dir) const;
    // The same for a key file about to be saved as `path`: SyncedKeyFile (a
    // question, No the default) when its folder is at or below a vault's or
    // the synced folder, whose copies go to other computers; otherwise Ok.
    Outcome CheckKeyFile(const wxString& path) const;

private:
    std::vector<wxString> vaults_;
    wxString synced_;
    wxString named_;
};

} // namespace fx
