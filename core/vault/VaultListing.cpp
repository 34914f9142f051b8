// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultListing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
// `dirFd`; false when the header cannot be read whole.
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
    const size_t count = names.size();
    files->resize(first + count);
    // Two kinds of work, independent of each other: the index's entries (the
    // index read and looked up, and the names a file may be a conflict copy
    // of) and the headers (a system call or three per file).  On a large
    // vault a second thread reads headers while this one does the first and
    // then helps with the headers.  What lasts is allocated on this thread:
    // the memory the index took is used again for what follows (a thread's
    // allocations would stay apart from this thread's).
    std::vector<std::vector<wxString>> originals(count);
    const auto fromIndex = [&] {
        for (size_t i = 0; i < count; ++i) {
            (*files)[first + i].key = index.KeyFor(names[i]);
            originals[i] = ConflictOriginals(names[i]);
        }
    };
    // An empty field names no key: such a file keeps what the index says.
    std::vector<std::string> stored(count);
    std::atomic<size_t> nextHeader{0};
    const auto fromHeaders = [&] {
        constexpr size_t kRun = 256;
        for (size_t from; (from = nextHeader.fetch_add(kRun)) < count;)
            for (size_t i = from; i < std::min(count, from + kRun); ++i)
                if (!dirFd.valid() || !ReadStoredKeyName(dirFd.get(), bytes[i], &stored[i]))
                    stored[i].clear();
    };
    std::thread helper;
    if (count >= kParallelFrom) {
        try {
            helper = std::thread(fromHeaders);
        } catch (const std::system_error&) {
            // All of it on this thread.
        }
    }
    fromIndex();
    fromHeaders();
    if (helper.joinable())
        helper.join();
    // The header decides when the index has no entry, or one that does not
    // fit it (a sync service kept one computer's file and the other
    // computer's index).
    wxString fitting;        // the last index key that fitted its header...
    std::string fittingFor;  // ...this one
    for (size_t i = 0; i < count; ++i) {
        ListedFile& file = (*files)[first + i];
        if (stored[i].empty() || (file.key == fitting && stored[i] == fittingFor))
            continue;
        if (file.key != "Unknown" && KeyFitsStoredName(file.key, stored[i])) {
            fitting = file.key;
            fittingFor = stored[i];
        } else {
            file.key = KeyShownForHeader(stored[i], keys);
        }
    }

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
