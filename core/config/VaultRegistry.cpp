// SPDX-License-Identifier: Apache-2.0
#include "core/config/VaultRegistry.h"

#include <utility>

#include <wx/confbase.h>
#include <wx/translation.h>

#include "core/config/Keychain.h"
#include "core/config/KeychainMessages.h"
#include "core/io/Paths.h"

namespace fx {

const char* const kDropboxVaultName = "DropBox";
const char* const kCannotForgetCaption = wxTRANSLATE("Cannot Forget");
const char* const kCannotForgetText = wxTRANSLATE("Cannot forget the Dropbox Vault");

bool IsDropboxRoot(const wxString& path)
{
    return path == DropboxFolder();
}

wxString DropboxVaultFolder(const wxString& root)
{
    return root + "/Ferrox";
}

// Takes the last path component up to its last dot: "/v/my.notes.d" gives "my.notes". A leading
// dot is no extension, so ".private" stays whole. A path ending in "/" gives an empty name.
wxString VaultNameFromPath(const wxString& dir)
{
    const wxString component = dir.AfterLast('/');
    const size_t dot = component.rfind('.');
    if (dot == wxString::npos || dot == 0)
        return component;
    return component.substr(0, dot);
}

// Closes the gap left by `vault` by moving each later vault down one number: with vault 1 of 4, 2
// goes to 1 and 3 to 2. The last vault's entries stay in place, so the caller must lower the count
// for them to fall out of range.
void CompactVaults(ConfigDocument& doc, int vault, int numVaults)
{
    for (int i = vault; i < numVaults - 1; ++i) {
        // Declared inside the loop, so that nothing read for one vault can carry over to the next.
        wxString path, name;
        doc.ReadKey(VaultPathKey(i + 1), &path);
        doc.ReadKey(VaultNameKey(i + 1), &name);
        doc.WriteKey(VaultPathKey(i), path);
        doc.WriteKey(VaultNameKey(i), name);
    }
}

// Reading a path expands environment variables, so "$" and "%" get a backslash to come back
// literally: "/v/a$b" is stored as "/v/a\$b". Every path this registry writes as new goes through
// here; CompactVaults copies text that is already stored and must not escape it again.
wxString EscapeStoredPath(const wxString& path)
{
    wxString escaped;
    escaped.reserve(path.length());
    for (wxUniChar c : path) {
        if (c == '$' || c == '%')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Yields both readings of an entry: `stored`, the exact text by which Identify later finds the
// vault, and `path`, the folder to use. Without an entry, `path` is the default and `stored` stays
// empty.
StoredPath ReadStoredPath(wxConfigBase& cfg, const wxString& key, const wxString& def)
{
    StoredPath result;
    if (!cfg.HasEntry(key)) {
        result.path = def;
        return result;
    }
    result.stored = ReadVerbatim(&cfg, key, wxString());
    // The configuration belongs to the caller, so its expansion setting is put back after this one
    // read.
    const bool expand = cfg.IsExpandingEnvVars();
    cfg.SetExpandEnvVars(true);
    cfg.Read(key, &result.path, wxString());
    cfg.SetExpandEnvVars(expand);
    // A path with an unescaped "$" may be meant literally. The raw text is taken only when it
    // names an existing folder and the expanded one does not; when neither exists, the expanded
    // reading stands. `rewrite` tells the caller that the raw text won.
    if (result.path != result.stored && !IsDirectory(result.path) && IsDirectory(result.stored)) {
        result.path = result.stored;
        result.rewrite = true;
    }
    return result;
}

wxString RegistryFailureCaption(const RegistryResult& result)
{
    switch (result.status) {
    case RegistryStatus::Ok: return wxString();
    // wxTRANSLATE only marks the constant for the catalogs; the lookup happens here, in the
    // language set at the time of the call.
    case RegistryStatus::Refused: return wxGetTranslation(kCannotForgetCaption);
    case RegistryStatus::Gone: return _("Vault Not Registered");
    case RegistryStatus::Failed: break;
    }
    return KeychainFailure(result.config).caption;
}

wxString RegistryFailureText(const RegistryResult& result)
{
    switch (result.status) {
    case RegistryStatus::Ok: return wxString();
    case RegistryStatus::Refused: return wxGetTranslation(kCannotForgetText);
    case RegistryStatus::Gone:
        return _("This vault is no longer registered: another window or ferroxctl changed the vault "
                 "list. The list now shows the vaults as they are registered.");
    case RegistryStatus::Failed: break;
    }
    // A keychain that could not be changed is worded as for a change of keys.
    return KeychainFailure(result.config).text;
}

// ---------------------------------------------------------------------------

namespace {

// The number vault `vault`, whose path text was `stored`, has in `doc` now;
// -1 when it is no longer registered.  Vault 0 is always the Dropbox vault.
int Identify(const ConfigDocument& doc, int vault, const wxString& stored)
{
    // Vault 0 keeps its number, as Forget refuses it, so its path text is not compared.
    if (vault == 0)
        return 0;
    const int count = doc.ReadLong(kNumVaultsKey, 0);
    const auto storedAt = [&doc](int n) {
        wxString path;
        doc.ReadKey(VaultPathKey(n), &path);
        return path;
    };
    // The caller's number is tried first: when two vaults have the same path text, the one that
    // was meant is found, not merely the first.
    if (vault > 0 && vault < count && storedAt(vault) == stored)
        return vault;
    // The number may be out of date. If another process forgot vault 1, the caller's vault 3 is
    // now 2 and is found by its path text.
    for (int n = 1; n < count; ++n) {
        if (storedAt(n) == stored)
            return n;
    }
    return -1;
}

// Vault 0 is always the Dropbox vault: a registry without vaults gets it
// (the Dropbox folder, named "DropBox").  Returns the number of vaults.
int RegisterDropboxVault(ConfigDocument& doc)
{
    const int count = doc.ReadLong(kNumVaultsKey, 0);
    if (count > 0)
        return count;
    doc.WriteKey(VaultPathKey(0), EscapeStoredPath(DropboxFolder()));
    doc.WriteKey(VaultNameKey(0), kDropboxVaultName);
    doc.WriteLong(kNumVaultsKey, 1);
    return 1;
}

} // namespace

// Wraps a fixed path as a location. Load and Change call the location anew each time, so one given
// by the other constructor may answer differently later.
VaultRegistry::VaultRegistry(const wxString& keychain)
    : VaultRegistry(KeychainLocation([keychain] { return keychain; }))
{
}

VaultRegistry::VaultRegistry(KeychainLocation keychain) : keychain_(std::move(keychain))
{
    // An empty configuration, so that Vault and RememberedDir have a snapshot to read before the
    // first Load.
    snapshot_ = ParseConfig(wxString());
}

// Rebuilds the snapshot from the text just saved, so that it matches this transaction's outcome
// without reading the file again.
void VaultRegistry::Take(const std::string& text)
{
    snapshot_ = ParseConfig(wxString::FromUTF8(text.data(), text.size()));
    count_ = snapshot_->ReadLong(kNumVaultsKey, 0);
    current_ = snapshot_->ReadLong(kCurVaultKey, 0);
}

RegistryResult VaultRegistry::Load()
{
    RegistryResult result;
    ConfigSnapshot snapshot;
    result.config = ReadConfigFile(keychain_(), &snapshot);
    // On failure the earlier snapshot, count and current vault all stay as they were.
    if (!result.config.ok()) {
        result.status = RegistryStatus::Failed;
        return result;
    }
    // Kept for Change, which passes it on to the options of the next transaction.
    existed_ = snapshot.exists;
    snapshot_ = std::move(snapshot.config);
    count_ = snapshot_->ReadLong(kNumVaultsKey, 0);
    current_ = snapshot_->ReadLong(kCurVaultKey, 0);
    return result;
}

VaultEntry VaultRegistry::Vault(int vault, const wxString& def) const
{
    VaultEntry entry;
    entry.path = ReadStoredPath(*snapshot_, VaultPathKey(vault), def);
    entry.name = ReadVerbatim(snapshot_.get(), VaultNameKey(vault), "Unknown");
    return entry;
}

StoredPath VaultRegistry::RememberedDir() const
{
    return ReadStoredPath(*snapshot_, kVaultDirKey, wxString());
}

std::vector<wxString> VaultRegistry::Folders() const
{
    std::vector<wxString> folders;
    for (int i = 0; i < count_; ++i) {
        const wxString path = Vault(i).path.path;
        // Vaults without a path are skipped, so a position in this list is not a vault number.
        if (path.empty())
            continue;
        folders.push_back(IsDropboxRoot(path) ? DropboxVaultFolder(path) : path);
    }
    return folders;
}

wxString VaultRegistry::SyncedFolder() const
{
    const std::vector<wxString> folders = Folders();
    // For a Dropbox root, Folders has appended "/Ferrox", so the parent is the root itself.
    return folders.empty() ? DropboxFolder() : ParentDir(TrimDir(folders.front()));
}

RegistryResult VaultRegistry::Change(const std::function<RegistryStatus(ConfigDocument&)>& apply)
{
    RegistryResult result;
    // The transaction may call this again when another program changes the file, so `apply` must
    // work from `doc` alone each time. The status of the last call counts, and any status but Ok
    // abandons the change.
    const auto transaction = [&](ConfigDocument& doc, bool) {
        result.status = apply(doc);
        return result.status == RegistryStatus::Ok;
    };
    std::unique_ptr<ConfigDocument> saved;
    result.config = ChangeConfigDocument(keychain_(), transaction, KeychainChangeOptions(existed_), &saved);
    if (result.config.ok()) {
        existed_ = true;
        if (saved)
            Take(saved->Text());
    }
    // `apply` agreed but the file was not changed, or it was never reached, as when the lock
    // stayed busy. A status such as Gone is kept, since there the abandoned transaction is only
    // its consequence.
    if (result.status == RegistryStatus::Ok && !result.config.ok()) {
        result.status = RegistryStatus::Failed;
        Load();  // what the failed change left on disk
    }
    return result;
}

RegistryResult VaultRegistry::Create()
{
    return Change([](ConfigDocument& doc) {
        // Leaving the document untouched still counts as success, and an existing file is then not
        // rewritten.
        if (doc.ReadLong(kNumVaultsKey, 0) != 0)
            return RegistryStatus::Ok;
        RegisterDropboxVault(doc);
        doc.WriteLong(kCurVaultKey, 0);
        return RegistryStatus::Ok;
    });
}

RegistryResult VaultRegistry::Add(const wxString& dir, const wxString& name, int* vault)
{
    return Change([&](ConfigDocument& doc) {
        // In an empty registry the Dropbox vault takes number 0 first, so the added one becomes 1
        // and the count 2. `vault` is set inside the transaction, before the file is saved, so it
        // is meaningful only when the result is Ok.
        const int count = RegisterDropboxVault(doc);
        doc.WriteKey(VaultPathKey(count), EscapeStoredPath(dir));
        doc.WriteKey(VaultNameKey(count), name);
        doc.WriteLong(kNumVaultsKey, count + 1);
        doc.WriteLong(kCurVaultKey, count);
        *vault = count;
        return RegistryStatus::Ok;
    });
}

RegistryResult VaultRegistry::Rename(int* vault, const wxString& stored, const wxString& name)
{
    return Change([&](ConfigDocument& doc) {
        // `vault` goes in as the caller's number and comes out as the one found under the lock.
        const int n = Identify(doc, *vault, stored);
        if (n < 0)
            return RegistryStatus::Gone;
        doc.WriteKey(VaultNameKey(n), name);
        *vault = n;
        return RegistryStatus::Ok;
    });
}

RegistryResult VaultRegistry::Forget(int* vault, const wxString& stored)
{
    // Refused before any lock is taken or file read.
    if (*vault == 0) {
        RegistryResult refused;
        refused.status = RegistryStatus::Refused;
        return refused;
    }
    return Change([&](ConfigDocument& doc) {
        const int n = Identify(doc, *vault, stored);
        if (n < 0)
            return RegistryStatus::Gone;
        const int count = doc.ReadLong(kNumVaultsKey, 0);
        // Both numbers come from the document under the lock, not from the snapshot, which may be
        // older.
        CompactVaults(doc, n, count);
        doc.WriteLong(kNumVaultsKey, count - 1);
        // Vaults above `n` have just changed numbers, so the current one goes back to vault 0,
        // which never moves.
        doc.WriteLong(kCurVaultKey, 0);
        *vault = n;
        return RegistryStatus::Ok;
    });
}

RegistryResult VaultRegistry::Select(int* vault, const wxString& stored)
{
    return Change([&](ConfigDocument& doc) {
        const int n = Identify(doc, *vault, stored);
        if (n < 0)
            return RegistryStatus::Gone;
        doc.WriteLong(kCurVaultKey, n);
        *vault = n;
        return RegistryStatus::Ok;
    });
}

RegistryResult VaultRegistry::StorePath(int* vault, const wxString& stored, const wxString& dir)
{
    return Change([&](ConfigDocument& doc) {
        const int n = Identify(doc, *vault, stored);
        if (n < 0)
            return RegistryStatus::Gone;
        // This replaces the text that identifies the vault: later calls must pass the new stored
        // text, not the old one.
        doc.WriteKey(VaultPathKey(n), EscapeStoredPath(dir));
        *vault = n;
        return RegistryStatus::Ok;
    });
}

RegistryResult VaultRegistry::ResetDropbox(const wxString& dir, const wxString& remembered)
{
    return Change([&](ConfigDocument& doc) {
        // Makes sure the count covers vault 0 and that it has a name; an existing vault 0 keeps
        // its name and only its path is replaced.
        RegisterDropboxVault(doc);
        doc.WriteKey(VaultPathKey(0), EscapeStoredPath(dir));
        doc.WriteKey(kVaultDirKey, EscapeStoredPath(remembered));
        doc.WriteLong(kCurVaultKey, 0);
        return RegistryStatus::Ok;
    });
}

} // namespace fx
