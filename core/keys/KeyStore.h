// SPDX-License-Identifier: Apache-2.0
// The keychain's key records ("/KeyManager"), window-free.  The key list
// control and the command-line tool both work through this class.
//
// The records are the "Key<n>" groups present in the file, in the order of
// their numbers; "numKeys" is only rewritten, never trusted.  Every change is
// one locked transaction on the keychain file: it re-reads the file, applies
// the change to the records as they are on disk now, stores them again as
// Key0..Key(n-1) with numKeys = n, and saves.  A change that was not saved is
// not applied in memory either.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/config/SharedConfig.h"
#include "core/crypto/Secret.h"
#include "core/keys/KeyMessages.h"
#include "core/keys/KeyRecord.h"
#include "core/keys/Protection.h"

class wxFileConfig;

namespace fx {

// Longest key name, in bytes of UTF-8, that a vault file header can hold.
constexpr size_t kMaxKeyNameBytes = 16;
bool KeyNameFits(const wxString& name);

// The key-name field a vault file stores for `name`: its first 16 bytes of UTF-8.
std::string StoredKeyName(const wxString& name);
// True when files whose key-name field is `stored` may be encrypted with a key named `name`.
bool KeyFitsStoredName(const wxString& name, const std::string& stored);

// Makes the text of a generated key: 32 random bytes as 44 Base64
// characters.  On failure logs the error and returns false.
bool GenerateKeyText(wxString* text);

// True when `text` is a generated key's text (decodes to 32 bytes).
bool IsKeyText(const wxString& text);

// The rule a new key's name and password follow, in the window and in
// ferroxctl alike; `existing` are the records it joins.
KeyRefusal CheckNewKey(const std::vector<KeyRecord>& existing, const KeyRecord& key);
// The password part of that rule, which an edit follows too.
KeyRefusal CheckKeyPassword(const KeyRecord& key);

// A key name as a list shows it: control characters and line breaks as
// escapes ("\n", "\x{1b}"), a backslash doubled.
wxString PrintableName(const wxString& name);

// True when both records give the same 32-byte cipher key.
bool SameCipherKey(const KeyRecord& a, const KeyRecord& b);

// What a change of the keychain came to.
struct KeyChange {
    bool saved = false;
    ConfigStatus status = ConfigStatus::Ok;  // of the keychain file
    KeyMessage message;                      // what to tell when not saved
};

class KeyStore {
public:
    KeyStore() = default;
    explicit KeyStore(const wxString& keychainPath) : path_(keychainPath) {}
    ~KeyStore();
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;

    void SetPath(const wxString& keychainPath) { path_ = keychainPath; }
    const wxString& Path() const { return path_; }

    // Re-reads the keychain.  False (and the records kept) when the file
    // could not be read (LastRead says why).  Names and passwords come back
    // exactly as stored.  A keychain the reader finds a fault in is read,
    // but every change of it is refused; the records the fault touches are
    // not used.
    bool Load();
    const ConfigResult& LastRead() const { return read_; }

    // Records as read by the last Load or change: the usable ones.
    const std::vector<KeyRecord>& Records() const { return records_; }
    int Count() const { return static_cast<int>(records_.size()); }
    // 0, or the line of the keychain's first fault: every change is refused.
    int BadLine() const { return badLine_; }
    // Sentences about records kept in the file but not usable, each given once per store.
    std::vector<wxString> TakeProblems();

    // First record with exactly this name, or null.
    const KeyRecord* FindKey(const wxString& name) const;
    int IndexOf(const wxString& name) const;  // -1 when absent
    bool IsUnique(const wxString& name) const { return IndexOf(name) < 0; }

    // The keys a vault file may be encrypted with: `stored` is its key-name
    // field up to the first zero byte.  An exact name comes first; a full
    // 16-byte field also fits every longer name that begins with it.
    std::vector<const KeyRecord*> Candidates(const std::string& stored) const;

    // Changes.  Create makes the key text of a generated key itself.  Edit
    // and Remove are refused when the key on disk is no longer `before`.
    KeyChange Create(const wxString& name, int type, const wxString& password);
    KeyChange Append(const KeyRecord& record);
    KeyChange Edit(const KeyRecord& before, const KeyRecord& after);
    KeyChange Remove(const KeyRecord& before);

    // Import from a key file (never written): appends, in file order, every
    // usable record whose name passes the rule, including against one added
    // earlier in this import.
    struct ImportResult {
        std::vector<wxString> added;
        std::vector<KeyMessage> refused;  // one per refused name, in file order
        std::vector<wxString> refusedNames;
        KeyMessage skipped;               // unusable records, in one message (empty caption: none)
        KeyMessage unreadable;            // the key file could not be read (empty caption: it was)
        KeyChange change;                 // the keychain transaction (saved: something was added)
    };
    ImportResult Import(const wxString& path);

    // Writes one record as the only key of a new key file (owner-only).  An
    // existing file at `path` is replaced only when `replace` is true;
    // otherwise the export fails with EEXIST in `*err`.  Other failures are
    // logged at informational level.  Returns false when the file was not saved.
    static bool Export(const KeyRecord& record, const wxString& path, bool replace = true, int* err = nullptr);
    // The same, refused (KeychainLockedMessage) while this store's keychain
    // is locked; an empty caption when it went as the static Export says.
    [[nodiscard]] KeyMessage ExportChecked(const KeyRecord& record, const wxString& path, bool replace, int* err,
                                           bool* saved) const;

    // The protected keychain.  While Locked, Records() lists names and types
    // with empty passwords, and every change (Create/Append/Edit/Remove/
    // Import) is refused with KeychainLockedMessage.  While Unlocked, changes
    // seal what they write.
    Protection State() const { return state_; }  // as of the last Load or change
    // One transaction each.  Protect seals every key under a new passphrase
    // (NewSealCost) and leaves the keychain unlocked in this process;
    // ChangePassphrase (Unlocked only) makes a new salt and reseals every
    // key; Unprotect (Unlocked only) goes back to the plain layout.
    [[nodiscard]] KeyChange Protect(const SecretString& passphrase);
    [[nodiscard]] KeyChange ChangePassphrase(const SecretString& next);
    [[nodiscard]] KeyChange Unprotect();
    // LockKeychain(Path()) and this store's unsealed secrets wiped.
    void Lock();
    // The records wiped and forgotten (until the next Load): for a front end
    // that needs the secrets and finds the keychain locked.
    void Forget() { WipeRecords(); }

private:
    // Runs one transaction: `change` gets the usable records as on disk and
    // edits the raw groups through the helpers in KeyStore.cpp.
    struct Groups;
    KeyChange Transact(const std::function<bool(Groups&, KeyMessage*)>& change);
    void Adopt(const Groups& groups);
    void WipeRecords();
    KeyChange Reseal(const SecretString* next);  // Protect, ChangePassphrase (next) or Unprotect (null)

    wxString path_;
    ConfigResult read_;
    std::vector<KeyRecord> records_;
    int badLine_ = 0;
    bool existed_ = false;
    std::vector<wxString> problems_;
    std::vector<wxString> reported_;
    Protection state_ = Protection::None;
};

} // namespace fx
