// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultListing.h"

#include <fcntl.h>
#include <unistd.h>

#include <unordered_set>

#include "core/io/File.h"
#include "core/keys/KeyStore.h"
#include "core/vault/SyncConflicts.h"
#include "core/vault/VaultFormat.h"

namespace fx {

namespace {

// The stored key name as text; a name cut inside a character at 16 bytes
// loses the partial character.
wxString StoredText(const std::string& stored)
{
    for (size_t len = stored.size(), cut = 0; cut < 4 && cut <= len; ++cut) {
        const wxString text = wxString::FromUTF8(stored.data(), len - cut);
        if (!text.empty() || len == cut)
            return text;
    }
    return wxString::FromUTF8(stored.data(), 0);
}

// The key-name field of a vault file's header; false when the header cannot
// be read whole.  (An empty field names no key either: the file stays "Unknown".)
bool ReadStoredKeyName(const wxString& path, std::string* stored)
{
    Fd fd(::open(path.utf8_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return false;
    FileHeader header;
    int err = 0;
    if (ReadFull(fd.get(), reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err) < kHeaderSize)
        return false;
    *stored = HeaderKeyNameBytes(header);
    return true;
}

} // namespace

wxString KeyShownForHeader(const std::string& stored, const std::vector<KeyRecord>& keys)
{
    const KeyRecord* fits = nullptr;
    size_t count = 0;
    for (const KeyRecord& key : keys)
        if (KeyFitsStoredName(key.name, stored)) {
            fits = &key;
            ++count;
        }
    if (count == 1)
        return fits->name;
    const wxString name = StoredText(stored);
    if (count > 1)
        return name + wxString::FromUTF8("\xE2\x80\xA6");
    return name + " (not in keychain)";
}

wxString ConflictCopyText(const wxString& original)
{
    return "conflict copy of " + original;
}

bool ListVault(const wxString& dir, const VaultIndex& index, const std::vector<KeyRecord>& keys,
               std::vector<ListedFile>* files)
{
    std::vector<wxString> names;
    if (!ListVaultFiles(dir, &names))
        return false;
    std::unordered_set<wxString> present(names.begin(), names.end());
    files->reserve(files->size() + names.size());
    for (wxString& name : names) {
        ListedFile file;
        file.key = index.KeyFor(name);
        // The header decides when the index has no entry, or one that does
        // not fit it (a sync service kept one computer's file and the other
        // computer's index).
        std::string stored;
        if (ReadStoredKeyName(dir + "/" + name, &stored) && !stored.empty()
            && (file.key == "Unknown" || !KeyFitsStoredName(file.key, stored)))
            file.key = KeyShownForHeader(stored, keys);
        for (const wxString& original : ConflictOriginals(name))
            if (original != name && present.count(original)) {
                file.conflictOf = original;
                break;
            }
        file.name = std::move(name);
        files->push_back(std::move(file));
    }
    return true;
}

} // namespace fx
