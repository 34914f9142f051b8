// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultListing.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <thread>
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

// The key-name field of the header of the vault file `name` in the folder
// `dirFd`; false when the header cannot be read whole.  (An empty field
// names no key either: the file stays "Unknown".)
bool ReadStoredKeyName(int dirFd, const std::string& name, std::string* stored)
{
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return false;
    FileHeader header;
    int err = 0;
    if (ReadFull(fd.get(), reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err) < kHeaderSize)
        return false;
    *stored = HeaderKeyNameBytes(header);
    return true;
}

// Below this many files the listing runs on the calling thread alone.
constexpr size_t kParallelFrom = 2048;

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
    std::vector<std::string> bytes;
    if (!ListVaultFiles(dir, &names, &bytes))
        return false;
    Fd dirFd(::open(dir.utf8_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const size_t first = files->size();
    files->resize(first + names.size());
    // Each file's key and the names it may be a conflict copy of; the files
    // are independent of each other, so two threads share them on a large
    // vault (the index and the keys are only read).
    std::vector<std::vector<wxString>> originals(names.size());
    const auto describe = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            ListedFile& file = (*files)[first + i];
            file.key = index.KeyFor(names[i]);
            // The header decides when the index has no entry, or one that
            // does not fit it (a sync service kept one computer's file and
            // the other computer's index).
            std::string stored;
            if (dirFd.valid() && ReadStoredKeyName(dirFd.get(), bytes[i], &stored) && !stored.empty()
                && (file.key == "Unknown" || !KeyFitsStoredName(file.key, stored)))
                file.key = KeyShownForHeader(stored, keys);
            originals[i] = ConflictOriginals(names[i]);
        }
    };
    const size_t half = names.size() >= kParallelFrom ? names.size() / 2 : 0;
    std::thread helper;
    if (half > 0) {
        try {
            helper = std::thread(describe, half, names.size());
        } catch (const std::system_error&) {
            // All of it on this thread.
        }
    }
    describe(0, helper.joinable() ? half : names.size());
    if (helper.joinable())
        helper.join();

    // A conflict copy names its original only when that file is there too.
    std::unordered_set<wxString> present;
    for (size_t i = 0; i < names.size(); ++i) {
        ListedFile& file = (*files)[first + i];
        for (const wxString& original : originals[i]) {
            if (original == names[i])
                continue;
            if (present.empty())
                present.insert(names.begin(), names.end());
            if (present.count(original)) {
                file.conflictOf = original;
                break;
            }
        }
        file.name = std::move(names[i]);
    }
    return true;
}

} // namespace fx
