// SPDX-License-Identifier: Apache-2.0
#include "core/vault/OutputLimits.h"

#include <utility>

#include "core/config/VaultRegistry.h"
#include "core/io/Paths.h"
#include "core/vault/Vault.h"

namespace fx {

// Holds the vault folders and the synced folder as read at Load; the checks only compare against
// that copy, so a vault registered later needs a new Load.
OutputLimits::OutputLimits(std::vector<wxString> vaults) : vaults_(std::move(vaults)) {}

OutputLimits::OutputLimits(std::vector<wxString> vaults, const wxString& synced, const wxString& named)
    : vaults_(std::move(vaults)), synced_(synced), named_(named.empty() ? named : TrimDir(named))
{
    // The vault at work counts in both checks even when it is not registered.
    if (!named_.empty())
        vaults_.push_back(named_);
}

OutputLimits OutputLimits::Load(const wxString& keychain, const wxString& named)
{
    VaultRegistry registry(keychain);
    registry.Load();
    return OutputLimits(registry.Folders(), registry.SyncedFolder(), named);
}

Outcome OutputLimits::CheckFolder(const wxString& dir) const
{
    // Tested before the synced folder: a vault inside it gives the refusal, not a question the
    // user could agree to.
    if (AtOrBelow(dir, vaults_))
        return Describe(Status::IntoVault, dir);
    if (!synced_.empty() && AtOrBelow(dir, {synced_}))
        return Describe(Status::SyncedOutput, dir);
    return Outcome();
}

Outcome OutputLimits::CheckKeyFile(const wxString& path) const
{
    const wxString dir = ParentDir(path);
    // After AllowSynced only the vault folders still raise this question.
    if (AtOrBelow(dir, vaults_) || (!synced_.empty() && AtOrBelow(dir, {synced_})))
        return Describe(Status::SyncedKeyFile, path);
    return Outcome();
}

} // namespace fx
