// SPDX-License-Identifier: Apache-2.0
// What the file list and `ferroxctl list` show of a vault: each vault file
// with its key and, for a sync service's conflict copy of another vault
// file, which file it is a copy of.  Listing reads and never writes.
//
// Inside, the listing keeps every text as UTF-8, as the folder, the index
// and the headers hold them; the front ends convert once, when they show it.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "core/keys/KeyRecord.h"
#include "core/vault/VaultIndex.h"

namespace fx {

// One listed file; every text in UTF-8.
struct ListedFile {
    std::string name;
    // The key the row shows (see ShownKey).
    std::string key;
    // The vault file this one is a conflict copy of; empty when none.
    std::string conflictOf;
};

// A vault's files as listed.  A deque: whoever takes the records in turn
// (the window's rows) frees the listing as it goes, so a large vault is not
// held twice.
using FileListing = std::deque<ListedFile>;

// What a vault file's header says of the key it was encrypted with.
struct HeaderSays {
    enum class What : unsigned char {
        KeyName,       // the key-name field names a key: `field`
        Unreadable,    // no whole header could be read (a short file, an unreadable one)
        NotVaultFile,  // a whole header whose key-name field is no key name (see HeaderNamesKey)
    };
    What what = What::Unreadable;
    // The key-name field up to its first zero (at most 16 bytes of UTF-8,
    // the last character possibly cut); empty unless KeyName.
    std::string_view field;

    static HeaderSays Names(std::string_view field) { return {What::KeyName, field}; }
    static HeaderSays Unreadable() { return {What::Unreadable, {}}; }
    static HeaderSays NotVaultFile() { return {What::NotVaultFile, {}}; }
};

// The key a file's row shows, from what is known of the file: the index's
// entry for it (none when the index has no entry), what its header says,
// and the names of the keychain's keys (UTF-8).
//  - A file whose header names no key: "not a vault file", whatever the
//    index says (such a file was never encrypted here).
//  - The index's entry when it fits the key the header names, or when the
//    header cannot be read; followed by " (not in keychain)" when no key of
//    the keychain has that name.
//  - Otherwise, when the header names a key (the index has no entry, or one
//    the header contradicts: a sync service kept one computer's file and the
//    other computer's index), the one key of the keychain that fits the
//    field, by its full name; when several fit, the field's text followed by
//    "…"; when none does, the field's text followed by " (not in keychain)".
//  - "Unknown" when there is no entry and no header to read.
// The words come translated.  The text is as it is: a list that must keep
// one line per file shows it printable (see PrintableName).
[[nodiscard]] std::string ShownKey(const std::optional<std::string_view>& entry, const HeaderSays& header,
                                   const std::vector<std::string>& keychain);

// True when the index's entry names a key the header does not fit: the
// index's next save should read that header (see VaultIndex::CheckHeaderOf).
[[nodiscard]] bool EntryContradictsHeader(const std::optional<std::string_view>& entry, const HeaderSays& header);

// The words that mark a conflict copy: "conflict copy of notes.txt".
[[nodiscard]] wxString ConflictCopyText(const wxString& original);
// The text of a key cell: the key, and for a conflict copy
// "Work (conflict copy of notes.txt)".
[[nodiscard]] wxString KeyCellText(const wxString& key, const wxString& conflictOf);

// The vault files of `dir` (see ListVaultFiles), in file-system order,
// appended to `files`.  False (errno set) when the folder cannot be read.
// The index's entries are let go when the listing has them (see
// VaultIndex::DropEntries); an entry a header contradicts is handed to the
// index's next save (CheckHeaderOf).
[[nodiscard]] bool ListVault(const wxString& dir, const VaultIndex& index, const std::vector<KeyRecord>& keys,
                             FileListing* files);

} // namespace fx
