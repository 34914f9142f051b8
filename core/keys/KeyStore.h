// The keychain's key records ("/KeyManager"), window-free.  The key list
// control and the command-line tool both work through this class.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "core/keys/KeyRecord.h"

namespace fx {

// Longest key name, in bytes of UTF-8, that a vault file header can hold.
constexpr size_t kMaxKeyNameBytes = 16;
bool KeyNameFits(const wxString& name);

// Makes the text of a generated key: 32 bytes from the random generator, as 44
// Base64 characters.  On failure logs the error and returns false.
bool GenerateKeyText(wxString* text);

class KeyStore {
public:
    // Reads "/KeyManager/numKeys" and the records from the installed keychain.
    // Names and passwords are read exactly as stored (no variable expansion).
    void Load();

    const std::vector<KeyRecord>& Records() const { return records_; }
    int Count() const { return static_cast<int>(records_.size()); }

    // First record with exactly this name, or null.
    const KeyRecord* FindKey(const wxString& name) const;
    int IndexOf(const wxString& name) const;  // -1 when absent
    bool IsUnique(const wxString& name) const { return IndexOf(name) < 0; }

    // The key a vault file names: `stored` is its key-name field up to the
    // first zero byte (at most 16 bytes).  An exact match wins; otherwise, for
    // a full 16-byte field, the one record whose UTF-8 name begins with it.
    const KeyRecord* FindForStoredName(const std::string& stored) const;

    // Keychain writes of one record / one group (no numKeys, no save).
    static void WriteKey(int index, const KeyRecord& record);
    static void DeleteKeyGroup(int index);

    // Changes: each writes the keychain entries and numKeys, and saves the
    // keychain at once (a new or changed key survives a crash).
    void Append(const KeyRecord& record);
    void Replace(int index, const KeyRecord& record);
    void Remove(int index);  // later records move down one number

    // Import from a key file (never written): appends, in file order, every
    // record whose name is not taken, including by one added earlier in this
    // import.
    struct ImportResult {
        std::vector<wxString> added;
        std::vector<wxString> refused;  // names already present, in file order
    };
    ImportResult Import(const wxString& path);

    // Writes one record as the only key of a new key file (owner-only),
    // replacing whatever was at `path`.  Failed writes are logged at
    // informational level.  Returns false when the file could not be saved.
    static bool Export(const KeyRecord& record, const wxString& path);

private:
    // Writes numKeys and saves the keychain at once.
    void Commit() const;

    std::vector<KeyRecord> records_;
};

} // namespace fx
