// SPDX-License-Identifier: Apache-2.0
// The names sync services give conflict copies, and which file each is a copy of.
#include <gtest/gtest.h>

#include "core/vault/SyncConflicts.h"

namespace {

struct Case {
    const char* name;
    std::vector<const char*> originals;  // most likely first; empty: not a copy
};

TEST(SyncConflicts, NamesOfEachServiceLeadToTheirOriginal)
{
    const Case cases[] = {
        // Syncthing: date, time and the device's short id before the extension.
        {"notes.sync-conflict-20261216-114503-43AT4MD.txt", {"notes.txt"}},
        {"vault.sync-conflict-20261216-114503-43AT4MD.conf", {"vault.conf"}},
        {"README.sync-conflict-20261216-114503-43AT4MD", {"README"}},
        {"a.tar.sync-conflict-20261216-114503-43AT4MD.gz", {"a.tar.gz"}},
        {"notes.sync-conflict-20261216-114503.txt", {}},          // no device id
        {"notes.sync-conflict-20261216-114503-43at4md.txt", {}},  // ids are capitals
        // Dropbox: the other computer's owner and the date, with a number when repeated.
        {"vault (Ann's conflicted copy 2026-12-16).conf", {"vault.conf"}},
        {"notes (Ann Lee's conflicted copy 2026-12-16 (1)).txt", {"notes.txt"}},
        {"notes (conflicted copy 2026-12-16).txt", {}},
        // Nextcloud and ownCloud: date and time.
        {"vault (conflicted copy 2026-12-16 114503).conf", {"vault.conf"}},
        {"my notes (conflicted copy 2026-12-16 114503).txt", {"my notes.txt"}},
        // OneDrive: the computer's name; every reading of a name with dashes.
        {"vault-LAPTOP.conf", {"vault.conf"}},
        {"notes-DESKTOP-4F3K2L1.txt", {"notes-DESKTOP.txt", "notes.txt"}},
        {"budget-2024.txt", {}},  // no capital: a plain name
        {"vault-laptop.conf", {}},
        {"-LAPTOP.txt", {}},
        // Plain names.
        {"vault.conf", {}},
        {"notes.txt", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<wxString> want;
        for (const char* o : c.originals)
            want.push_back(wxString::FromUTF8(o));
        EXPECT_EQ(want, fx::ConflictOriginals(wxString::FromUTF8(c.name))) << c.name;
        const bool index = !want.empty() && std::find(want.begin(), want.end(), "vault.conf") != want.end();
        EXPECT_EQ(index, fx::IsIndexConflictCopy(wxString::FromUTF8(c.name))) << c.name;
    }
}

} // namespace
