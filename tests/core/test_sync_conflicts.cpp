// SPDX-License-Identifier: Apache-2.0
// The names sync services give conflict copies, and which file each is a copy of.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/vault/SyncConflicts.h"

namespace {

struct Case {
    const char* name;
    const char* original;  // empty: not a copy
};

TEST(SyncConflicts, NamesOfEachServiceLeadToTheirOriginal)
{
    const Case cases[] = {
        // Syncthing: date, time and the device's short id before the extension.
        {"notes.sync-conflict-20261216-114503-43AT4MD.txt", "notes.txt"},
        {"vault.sync-conflict-20261216-114503-43AT4MD.conf", "vault.conf"},
        {"README.sync-conflict-20261216-114503-43AT4MD", "README"},
        {"a.tar.sync-conflict-20261216-114503-43AT4MD.gz", "a.tar.gz"},
        {"notes.sync-conflict-20261216-114503.txt", ""},          // no device id
        {"notes.sync-conflict-20261216-114503-43at4md.txt", ""},  // ids are capitals
        // Dropbox: the other computer's owner and the date, with a number when repeated.
        {"vault (Ann's conflicted copy 2026-12-16).conf", "vault.conf"},
        {"notes (Ann Lee's conflicted copy 2026-12-16 (1)).txt", "notes.txt"},
        {"README (Ann's conflicted copy 2026-12-16)", "README"},
        // ...whose name holds parentheses, in pairs; the original's own too.
        {"vault (Ann (Work)'s conflicted copy 2026-12-16).conf", "vault.conf"},
        {"vault (Ann (Work) (2)'s conflicted copy 2026-12-16 (3)).conf", "vault.conf"},
        {"notes (draft) (Ann's conflicted copy 2026-12-16).txt", "notes (draft).txt"},
        {"notes (draft) (Ann (Work)'s conflicted copy 2026-12-16).txt", "notes (draft).txt"},
        {"notes (Ann's draft's conflicted copy 2026-12-16).txt", "notes.txt"},
        {"notes (Ann Work)'s conflicted copy 2026-12-16).txt", ""},  // unpaired
        {"notes ('s conflicted copy 2026-12-16).txt", ""},           // nobody's
        {"(Ann's conflicted copy 2026-12-16).txt", ""},              // no stem
        {"notes (conflicted copy 2026-12-16).txt", ""},
        {"notes (Ann's conflicted copy 2026-12-1).txt", ""},
        {"notes (Ann's conflicted copy 2026-12-16).tar.gz", ""},    // the last dot's
        {"notes (Ann's conflicted copy 2026-12-16) old.txt", ""},
        // Nextcloud and ownCloud: date and time.
        {"vault (conflicted copy 2026-12-16 114503).conf", "vault.conf"},
        {"my notes (conflicted copy 2026-12-16 114503).txt", "my notes.txt"},
        // A computer's name after a dash is no service's mark the vault can
        // tell from a name of the user's own.
        {"plan-V2.txt", ""},
        {"budget-Q3.xls", ""},
        {"photo-HDR.jpg", ""},
        {"letter-FINAL.doc", ""},
        {"notes-DESKTOP-4F3K2L1.txt", ""},
        {"vault-OLD.conf", ""},
        {"vault-FINAL.conf", ""},
        // Plain names.
        {"vault.conf", ""},
        {"notes.txt", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<wxString> want;
        if (*c.original)
            want.push_back(wxString::FromUTF8(c.original));
        EXPECT_EQ(want, fx::ConflictOriginals(wxString::FromUTF8(c.name))) << c.name;
        EXPECT_EQ(want, fx::ConflictOriginals(std::string(c.name))) << c.name;
        EXPECT_EQ(std::string(c.original) == "vault.conf", fx::IsIndexConflictCopy(wxString::FromUTF8(c.name)))
            << c.name;
    }
}

} // namespace
