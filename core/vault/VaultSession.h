// SPDX-License-Identifier: Apache-2.0
// The vault a window has open: its folder and its index, always together,
// changed only by the named steps below.  Opening lists the folder's files
// for the caller to show; the vault operations go through View().
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "core/vault/Outcome.h"
#include "core/vault/Vault.h"

namespace fx {

class VaultSession {
public:
    VaultSession();
    ~VaultSession();  // closes the open vault
    VaultSession(const VaultSession&) = delete;
    VaultSession& operator=(const VaultSession&) = delete;

    // Opens the vault in the existing folder `dir`: reads its index, removes
    // stale temporaries and lists its files with the keys that fit them
    // (`keys`) into `files`.  On success the vault open before is closed and
    // `dir` is open.  OpenDirFailed when the folder cannot be listed: the
    // open vault stays open; IndexFailed when no index could be made: no
    // vault is open then.
    Outcome Open(const wxString& dir, const std::vector<KeyRecord>& keys, FileListing* files);
    // Opens the open vault's folder again as Open does, its index written
    // and read anew.  NoVault when none is open.
    Outcome Reopen(const std::vector<KeyRecord>& keys, FileListing* files);
    // Leaves no vault open; the index is written when it has changes.
    void Close();

    // The open vault's folder, without a trailing "/"; none when no vault is open.
    std::optional<wxString> OpenPath() const;
    // The same, empty when no vault is open.
    const wxString& Dir() const { return dir_; }
    // The open vault's index; null when no vault is open.
    VaultIndex* Index() const { return index_.get(); }
    // The open vault for one operation or one batch (see Vault.h); not open
    // when no vault is.
    Vault View() const { return Vault(dir_, index_.get()); }

private:
    wxString dir_;
    std::unique_ptr<VaultIndex> index_;
};

// Makes the folder `dir` for a new vault (one level; the process's
// file-creation mask applies).  CreateDirFailed, with the system's reason,
// when it cannot be made.
[[nodiscard]] Outcome CreateVaultFolder(const wxString& dir);

} // namespace fx
