// SPDX-License-Identifier: Apache-2.0
// What the file list and `ferroxctl list` show of a vault: each vault file
// with its key and, for a sync service's conflict copy of another vault
// file, which file it is a copy of.  Listing reads and never writes.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/keys/KeyRecord.h"
#include "core/vault/VaultIndex.h"

namespace fx {

struct ListedFile {
    wxString name;
    // The index's entry when it fits the key the file's header names (or
    // the header cannot be read), followed by " (not in keychain)" when no
    // key of the keychain has that name; otherwise the header's key (see
    // KeyShownForHeader); "Unknown" when there is no entry and the header
    // cannot be read; "not a vault file" when the header's key-name field
    // holds no key name (see HeaderNamesKey).
    wxString key;
    // The vault file this one is a conflict copy of; empty when none.
    wxString conflictOf;
};

// A vault's files as listed.  A deque: whoever takes the records in turn
// (the window's rows) frees the listing as it goes, so a large vault is not
// held twice.
using FileListing = std::deque<ListedFile>;

// The key shown for a file whose header stores `stored` (the key-name field,
// up to 16 bytes): the one key of `keys` that fits, by its full name; when
// several fit, the stored name followed by "…"; when none does, the stored
// name followed by " (not in keychain)".
wxString KeyShownForHeader(const std::string& stored, const std::vector<KeyRecord>& keys);

// The words that mark a conflict copy: "conflict copy of notes.txt".
wxString ConflictCopyText(const wxString& original);

// The vault files of `dir` (see ListVaultFiles), in file-system order.
// False (errno set) when the folder cannot be read.  The index's entries are let go
// when the listing has them (see VaultIndex::DropEntries).
bool ListVault(const wxString& dir, const VaultIndex& index, const std::vector<KeyRecord>& keys,
               FileListing* files);

} // namespace fx
