// SPDX-License-Identifier: Apache-2.0
#include "gui/VaultChoices.h"

#include <algorithm>
#include <set>
#include <utility>

// Keeps the list of vaults to choose from in step with the keychain's registry. Entry 0 is the
// fixed vault 0 and the rest stand in name order, so positions and vault numbers differ and
// EntryOf and VaultAt translate between them. Start and Follow read the registry; Added, Renamed
// and Forgotten patch the entries alone.
VaultChoices::VaultChoices(fx::KeychainLocation keychain)
    : registry_(std::move(keychain)), entries_{{0, fx::kDropboxVaultName}}
{
}

// Follow finds the open vault again by `stored`, since its number can change.
void VaultChoices::SetCurrent(int vault, const wxString& stored)
{
    current_ = vault;
    currentStored_ = stored;
}

int VaultChoices::EntryOf(int vault) const
{
    if (vault < 0)
        return -1;
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].vault == vault)
            return static_cast<int>(i);
    // A number not listed falls back to the fixed entry; only a negative one gives -1.
    return 0;
}

int VaultChoices::VaultAt(int entry) const
{
    if (entry <= 0 || entry >= static_cast<int>(entries_.size()))
        return 0;
    return entries_[static_cast<size_t>(entry)].vault;
}

void VaultChoices::Start()
{
    count_ = std::max(registry_.Count(), 1);
    current_ = registry_.Current();
    Rebuild();
}

void VaultChoices::Rebuild()
{
    // Drops everything but the fixed entry, which Added counts on when it searches from the
    // second.
    entries_.resize(1);
    for (int n = 1; n < count_; ++n)
        Added(registry_.Vault(n).name, n);
}

bool VaultChoices::Follow()
{
    count_ = registry_.Count();
    // The open vault may have a new number when another process forgot a
    // vault, or none when it forgot this one.
    if (current_ != 0) {
        // Stays -1 when no stored path matches, and EntryOf then gives no entry.
        current_ = -1;
        for (int n = 1; n < count_; ++n) {
            if (registry_.Vault(n).path.stored == currentStored_) {
                current_ = n;
                break;
            }
        }
    }
    // Sets, because the registry runs by number and the entries by name. The result tells only of
    // the list: current_ is updated either way.
    std::multiset<std::pair<int, wxString>> wanted, shown;
    for (int n = 1; n < count_; ++n)
        wanted.emplace(n, registry_.Vault(n).name);
    for (size_t i = 1; i < entries_.size(); ++i)
        shown.emplace(entries_[i].vault, entries_[i].name);
    if (wanted == shown)
        return false;
    Rebuild();
    return true;
}

void VaultChoices::Added(const wxString& name, int vault)
{
    // Sorted by character codes after the fixed "DropBox" entry; equal names go last.
    const auto place = std::find_if(entries_.begin() + 1, entries_.end(),
                                    [&name](const Entry& e) { return name.compare(e.name) < 0; });
    entries_.insert(place, Entry{vault, name});
}

void VaultChoices::Renamed(const wxString& name)
{
    const int entry = EntryOf(current_);
    if (entry > 0)
        entries_[static_cast<size_t>(entry)].name = name;
}

void VaultChoices::Forgotten(int vault)
{
    // Going on with 0 would lower every other number, turning vault 1 into 0.
    if (vault == 0)
        return;
    entries_.erase(std::remove_if(entries_.begin() + 1, entries_.end(),
                                  [vault](const Entry& e) { return e.vault == vault; }),
                   entries_.end());
    // Later numbers close the gap: with 1, 2 and 3, forgetting 2 makes 3 the new 2.
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].vault > vault)
            --entries_[i].vault;
}
