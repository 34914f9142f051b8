// SPDX-License-Identifier: Apache-2.0
// The vaults the window offers: the keychain's vault registry, the entries
// of the vault choice that stand for its vaults, and the vault that is open.
// The choice only shows the entries; which vault an entry stands for, and
// which one is current, is known here and nowhere else.
#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

#include "core/config/VaultRegistry.h"

class VaultChoices {
public:
    // One entry of the choice: its text and the registry's number of the
    // vault it stands for.  The first entry is always "DropBox", vault 0.
    struct Entry {
        int vault;
        wxString name;
        bool operator==(const Entry& other) const { return vault == other.vault && name == other.name; }
    };

    explicit VaultChoices(fx::KeychainLocation keychain);

    fx::VaultRegistry& Registry() { return registry_; }
    const fx::VaultRegistry& Registry() const { return registry_; }

    const std::vector<Entry>& Entries() const { return entries_; }
    // How many vaults the registry held when last read (at least 1).
    int Count() const { return count_; }
    // The open vault's number: -1 when it is no longer registered (another
    // program forgot it: the folder stays open, no entry stands for it).
    int Current() const { return current_; }
    // How the registry stores the current vault's path: how changes name it.
    const wxString& CurrentStored() const { return currentStored_; }
    // The vault `vault` becomes the open one, stored as `stored`.
    void SetCurrent(int vault, const wxString& stored);
    // The current vault stays, under a new stored text (its path rewritten).
    void SetCurrentStored(const wxString& stored) { currentStored_ = stored; }

    // The entry that shows vault `vault`: 0 ("DropBox") for vault 0 or one
    // no entry stands for; none (-1) for -1.
    int EntryOf(int vault) const;
    // The vault entry `entry` stands for (0 for the first or none).
    int VaultAt(int entry) const;

    // From the registry as it was just read: the first time (the window's
    // start), every entry in name order and the registry's current vault.
    void Start();
    // From the registry as it was just read or changed: the count, the open
    // vault's number found again by its stored path, and the entries rebuilt
    // when the registered names differ from them (so that a renamed entry
    // keeps its place).  True when the entries changed.
    bool Follow();
    // A vault added to the registry as number `vault`, in its place by name.
    void Added(const wxString& name, int vault);
    // The current vault's entry now reads `name`.
    void Renamed(const wxString& name);
    // Vault `vault` is gone from the registry: its entries go, the numbers
    // after it move down by one.
    void Forgotten(int vault);

private:
    // Every registered vault's entry, in name order after "DropBox".
    void Rebuild();

    fx::VaultRegistry registry_;
    std::vector<Entry> entries_;
    int count_ = 1;
    int current_ = 0;
    wxString currentStored_;
};
