// SPDX-License-Identifier: Apache-2.0
// The names sync services give the second version of a file when two
// computers changed it at once ("conflict copies"), so that the vault can
// tell a copy of its index from a vault file and a copy of a vault file
// from a file of its own.
//
//   Syncthing            notes.sync-conflict-20261216-114503-43AT4MD.txt
//   Dropbox              notes (Ann's conflicted copy 2026-12-16).txt
//                        notes (Ann's conflicted copy 2026-12-16 (1)).txt
//                        notes (Ann (Work)'s conflicted copy 2026-12-16).txt
//   Nextcloud, ownCloud  notes (conflicted copy 2026-12-16 114503).txt
//
// Only these: each holds words or a date-and-device stamp no one gives a
// file of their own.  OneDrive's way, the computer's name after a "-"
// ("notes-DESKTOP-4F3K2L1.txt", on Linux the host name, often in small
// letters), is not taken: such a name cannot be told from the user's own
// "plan-V2.txt" or "budget-Q3.xls", and a vault file's header cannot tell
// it either (a user's "plan-V2.txt" may hold another key than "plan.txt",
// and a OneDrive copy the same one).  Taking it would list a user's files
// as copies, hide a vault file "vault-FINAL.conf" and merge away (delete) a
// user's "vault-OLD.conf" as a copy of the index.
//
// The extension is the part after the last dot, as the services take it.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

namespace fx {

// The name of which `name` is a conflict copy, in a vector (empty when it
// is none; a name holds at most one service's marks).
std::vector<wxString> ConflictOriginals(const wxString& name);
// The same for a name in UTF-8.
std::vector<wxString> ConflictOriginals(const std::string& name);

// True for a conflict copy of the index "vault.conf".
bool IsIndexConflictCopy(const wxString& name);

} // namespace fx
