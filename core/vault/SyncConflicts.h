// SPDX-License-Identifier: Apache-2.0
// The names sync services give the second version of a file when two
// computers changed it at once ("conflict copies"), so that the vault can
// tell a copy of its index from a vault file and a copy of a vault file
// from a file of its own.
//
//   Syncthing            notes.sync-conflict-20261216-114503-43AT4MD.txt
//   Dropbox              notes (Ann's conflicted copy 2026-12-16).txt
//                        notes (Ann's conflicted copy 2026-12-16 (1)).txt
//   Nextcloud, ownCloud  notes (conflicted copy 2026-12-16 114503).txt
//   OneDrive             notes-DESKTOP-4F3K2L1.txt  (the computer's name:
//                        capitals, digits and "-", at least one capital)
//
// The extension is the part after the last dot, as the services take it.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

namespace fx {

// The names of which `name` may be a conflict copy, most likely first (a
// OneDrive name can be read more than one way); empty when it is none.
std::vector<wxString> ConflictOriginals(const wxString& name);
// The same for a name in UTF-8.
std::vector<wxString> ConflictOriginals(const std::string& name);

// True for a conflict copy of the index "vault.conf".
bool IsIndexConflictCopy(const wxString& name);

} // namespace fx
