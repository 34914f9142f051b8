// SPDX-License-Identifier: Apache-2.0
// The vault registry ("/VaultManager" in the keychain): the registered vaults,
// their names and paths, and the current vault.
//
// Every change is one locked transaction on the keychain file: the registry is
// read as it is on disk at that moment, the change is applied, the lines it
// changed are rewritten (ChangeConfigDocument: every other line keeps its
// bytes).  A change names its vault by number and by the path text it had
// when this object last read it; when another process has renumbered the
// vaults since, the transaction finds the vault by that path, so it never
// acts on a different vault.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/config/KeychainKeys.h"
#include "core/config/SharedConfig.h"

class wxConfigBase;

namespace fx {

// The Dropbox vault's files lie in "Ferrox" inside the Dropbox folder `root`.
wxString DropboxVaultFolder(const wxString& root);
// Whether a stored vault path is the default Dropbox folder itself, which
// stands for its DropboxVaultFolder.
bool IsDropboxRoot(const wxString& path);

// The name Add Vault gives a directory: its last component without its
// extension, unless the dot comes first ("Project.files" -> "Project", ".secret" stays).
wxString VaultNameFromPath(const wxString& dir);

// Forgetting vault `vault` of `numVaults`: moves the path and name of every
// later vault down one number.  The entries of the last vault stay behind,
// beyond the new count.
void CompactVaults(ConfigDocument& doc, int vault, int numVaults);

// Paths the program stores carry a backslash before every "$" and "%", so
// that the configuration's variable expansion gives them back unchanged; a
// hand-written "$HOME" in the file still expands.
wxString EscapeStoredPath(const wxString& path);

// A stored path read back: expanded as the configuration expands it, unless
// the expanded text is no directory while the text as stored is one (a path
// stored before it was escaped); then the stored text, to be rewritten escaped.
struct StoredPath {
    wxString path;          // the path to use
    wxString stored;        // the text as it stands in the file
    bool rewrite = false;   // true: `path` is the stored text itself; store it escaped
};
StoredPath ReadStoredPath(wxConfigBase& cfg, const wxString& key, const wxString& def);

struct VaultEntry {
    StoredPath path;
    wxString name;
};

enum class RegistryStatus {
    Ok,
    Refused,     // the Dropbox vault cannot be forgotten
    Gone,        // the vault is no longer registered (another process forgot it)
    Failed,      // the keychain could not be read or written (see `config`)
};

struct RegistryResult {
    RegistryStatus status = RegistryStatus::Ok;
    ConfigResult config;
    bool ok() const { return status == RegistryStatus::Ok; }
};

// The caption and sentence a front end shows for a result that is not Ok.
wxString RegistryFailureCaption(const RegistryResult& result);
wxString RegistryFailureText(const RegistryResult& result);

// The name of vault 0, the Dropbox vault, and its entry in the vault choice.
extern const char* const kDropboxVaultName;

// The refusal of Forget Vault for the Dropbox vault.
// Marked for translation (wxTRANSLATE): shown through wxGetTranslation.
extern const char* const kCannotForgetCaption;
extern const char* const kCannotForgetText;

// Where the keychain file lies, asked at every read and change: the window's
// keychain moves with Move Keychain and follows the location rule.
using KeychainLocation = std::function<wxString()>;

class VaultRegistry {
public:
    // The registry of the keychain file `keychain`.
    explicit VaultRegistry(const wxString& keychain);
    explicit VaultRegistry(KeychainLocation keychain);

    // Reads the registry as the keychain file holds it now.
    RegistryResult Load();

    // As last read or changed.  Count() is 0 before the registry exists.
    int Count() const { return count_; }
    int Current() const { return current_; }
    // Vault `vault`: its path (default `def` when not stored) and its name
    // ("Unknown" when not stored).  Numbers beyond the count read the same way.
    VaultEntry Vault(int vault, const wxString& def = wxString()) const;
    // The remembered Dropbox vault directory ("/General/vaultDir"), or empty.
    StoredPath RememberedDir() const;
    // The folders of every registered vault; the Dropbox vault stored as the
    // Dropbox folder itself stands for its "Ferrox" folder.
    std::vector<wxString> Folders() const;
    // The folder that is copied to other computers: the one that holds the
    // Dropbox vault, or the default Dropbox folder.
    wxString SyncedFolder() const;

    // The transactions.  `stored` is the vault's stored path text as this
    // object read it; `vault` is updated to the number the vault has now.
    // After an Ok result this object holds the registry as written.

    // Creates the registry (vault 0, the Dropbox folder, named "DropBox",
    // current) when there is none yet; otherwise changes nothing.
    RegistryResult Create();
    // Registers `dir` as a new vault named `name` and makes it current.
    RegistryResult Add(const wxString& dir, const wxString& name, int* vault);
    RegistryResult Rename(int* vault, const wxString& stored, const wxString& name);
    // Forgets a vault other than vault 0 and makes vault 0 current.
    RegistryResult Forget(int* vault, const wxString& stored);
    // Makes a vault current.
    RegistryResult Select(int* vault, const wxString& stored);
    // Stores `dir` as the vault's path.
    RegistryResult StorePath(int* vault, const wxString& stored, const wxString& dir);
    // After a successful Reset Dropbox Path: vault 0's path is `dir`, the
    // remembered directory is `remembered`, and vault 0 is current.
    RegistryResult ResetDropbox(const wxString& dir, const wxString& remembered);

private:
    RegistryResult Change(const std::function<RegistryStatus(ConfigDocument&)>& apply);
    void Take(const std::string& text);

    KeychainLocation keychain_;
    bool existed_ = false;   // whether the keychain was there when last read or changed
    int count_ = 0;
    int current_ = 0;
    std::unique_ptr<wxFileConfig> snapshot_;   // the keychain as last read or written
};

} // namespace fx
