// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultListing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/io/File.h"
#include "core/keys/KeyStore.h"
#include "core/vault/Outcome.h"
#include "core/vault/SyncConflicts.h"
#include "core/vault/VaultFormat.h"

namespace fx {

namespace {

// A header's key-name field (up to 16 bytes) in place: a large vault holds
// one per file.  Empty when it names no key or the header cannot be read;
// `foreign` when the file has a whole header whose field is no key name.
struct StoredName {
    unsigned char size = 0;
    bool foreign = false;
    char bytes[kKeyNameFieldSize];
    bool empty() const { return size == 0; }
    std::string Text() const { return std::string(bytes, size); }
    bool operator==(const std::string& other) const
    {
        return other.size() == size && std::memcmp(other.data(), bytes, size) == 0;
    }
};

// The key-name field of the header of the vault file `name` in the folder
// `dirFd`; false when the header cannot be read whole.
bool ReadStoredKeyName(int dirFd, const std::string& name, StoredName* stored)
{
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return false;
    FileHeader header;
    int err = 0;
    if (ReadFull(fd.get(), reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err) < kHeaderSize)
        return false;
    // As decrypting tells it: another kind of file.
    if (!HeaderNamesKey(header)) {
        stored->size = 0;
        stored->foreign = true;
        return true;
    }
    const std::string field = HeaderKeyNameBytes(header);
    stored->size = static_cast<unsigned char>(std::min(field.size(), sizeof stored->bytes));
    std::memcpy(stored->bytes, field.data(), stored->size);
    return true;
}

// What follows a key name that no key of the keychain has.
const char kNotInKeychain[] = " (not in keychain)";

// Below this many files the listing runs on the calling thread alone.
constexpr size_t kParallelFrom = 2048;
// Header reads are system calls: beyond a few threads they wait for each
// other in the kernel.
constexpr size_t kMostHelpers = 3;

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
    const wxString name = StoredKeyNameText(stored);
    if (count > 1)
        return name + wxString::FromUTF8("\xE2\x80\xA6");
    return name + kNotInKeychain;
}

wxString ConflictCopyText(const wxString& original)
{
    return "conflict copy of " + original;
}

bool ListVault(const wxString& dir, const VaultIndex& index, const std::vector<KeyRecord>& keys,
               FileListing* files)
{
    // A second thread reads the folder while this one reads the index.  Only
    // what look-ups need of the index is kept, so a large index never sits
    // beside the records below; and it is read here, where the memory it
    // took is used again for them (a thread's allocations stay apart).
    std::vector<std::string> bytes;
    bool read = false;
    int readErr = 0;  // errno belongs to the thread that read
    const auto readFolder = [&] {
        read = ReadVaultFolder(dir, &bytes);
        readErr = errno;
    };
    std::thread reader;
    try {
        reader = std::thread(readFolder);
    } catch (const std::system_error&) {
        readFolder();
    }
    index.ReadEntries();
    if (reader.joinable())
        reader.join();
    if (!read) {
        errno = readErr;
        return false;
    }
    Fd dirFd(::open(dir.utf8_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const size_t count = bytes.size();
    // Two kinds of work, independent of each other: each file's name and
    // index entry (and the names it may be a conflict copy of), and the
    // headers (a system call or three per file).  On a large vault a second
    // thread reads headers while this one does the first and then helps
    // with the headers.  What lasts is allocated on this thread (a thread's
    // allocations would stay apart from this thread's), and each text is
    // made once, in its record: the toolkit's strings are copied, not moved.
    std::vector<StoredName> stored(count);
    std::atomic<size_t> nextHeader{0};
    const auto fromHeaders = [&] {
        constexpr size_t kRun = 256;
        for (size_t from; (from = nextHeader.fetch_add(kRun)) < count;)
            for (size_t i = from; i < std::min(count, from + kRun); ++i)
                if (!dirFd.valid() || !ReadStoredKeyName(dirFd.get(), bytes[i], &stored[i]))
                    stored[i].size = 0;
    };
    // Helpers: one per processor but this thread's, one per kParallelFrom
    // files, at most kMostHelpers.
    std::vector<std::thread> helpers;
    const size_t others = std::max<size_t>(1, Processors() - 1);
    const size_t wanted = std::min({others, count / kParallelFrom, kMostHelpers});
    for (size_t h = 0; h < wanted; ++h) {
        try {
            helpers.emplace_back(fromHeaders);
        } catch (const std::system_error&) {
            break;  // the rest on the threads there are
        }
    }
    // Each file's index entry first, as one of the few keys the vault
    // uses: the index's entries go before the records are made.
    std::vector<wxString> distinct;
    std::unordered_map<wxString, uint32_t> slotOf;
    std::vector<uint32_t> keySlot(count);
    for (size_t i = 0, last = 0; i < count; ++i) {
        const wxString key = index.KeyForBytes(bytes[i]);
        if (distinct.empty() || distinct[last] != key) {
            const auto slot = slotOf.emplace(key, static_cast<uint32_t>(distinct.size()));
            if (slot.second)
                distinct.push_back(key);
            last = slot.first->second;
        }
        keySlot[i] = static_cast<uint32_t>(last);
    }
    index.DropEntries();

    const size_t first = files->size();
    files->resize(first + count);
    // Files that may be conflict copies, with the names they may be copies of.
    std::vector<std::pair<size_t, std::vector<wxString>>> originals;
    size_t left = 0;  // names that are not the vault's files (they read empty)
    for (size_t i = 0; i < count; ++i) {
        ListedFile& file = (*files)[first + i];
        wxString name = FromStrictUtf8(bytes[i].data(), bytes[i].size());
        if (!IsVaultFileName(name)) {
            ++left;
            continue;
        }
        file.name.swap(name);
        file.key = distinct[keySlot[i]];
        std::vector<wxString> of = ConflictOriginals(bytes[i]);
        if (!of.empty())
            originals.emplace_back(i, std::move(of));
    }
    std::vector<uint32_t>().swap(keySlot);
    fromHeaders();
    for (std::thread& helper : helpers)
        helper.join();
    std::vector<std::string>().swap(bytes);
    // The header decides when the index has no entry, or one that does not
    // fit it (a sync service kept one computer's file and the other
    // computer's index).
    // An index key the keychain lacks is marked as the header's would be:
    // the same file reads alike with or without its entry.
    const auto inKeychain = [&keys](const wxString& name) {
        return std::any_of(keys.begin(), keys.end(), [&name](const KeyRecord& key) { return key.name == name; });
    };
    const wxString unknown = "Unknown";
    wxString fitting;        // the last index key that fitted its header...
    std::string fittingFor;  // ...this one
    wxString fittingShown;   // ...and how it is shown: empty when as it is
    wxString entryOnly, entryShown;  // the same for the last file without a header's name
    const wxString notVault = Say(Said::NotVaultKey).sentence;
    for (size_t i = 0; i < count; ++i) {
        ListedFile& file = (*files)[first + i];
        // Whatever the index says: such a file was never encrypted here.
        if (stored[i].foreign && !file.name.empty()) {
            file.key = notVault;
            continue;
        }
        if (file.name.empty() || (file.key == unknown && stored[i].empty()))
            continue;
        if (stored[i].empty()) {
            if (file.key != entryOnly) {
                entryOnly = file.key;
                entryShown = inKeychain(file.key) ? wxString() : file.key + kNotInKeychain;
            }
            if (!entryShown.empty())
                file.key = entryShown;
            continue;
        }
        if (file.key == fitting && stored[i] == fittingFor) {
            if (!fittingShown.empty())
                file.key = fittingShown;
            continue;
        }
        const std::string field = stored[i].Text();
        if (file.key != unknown && KeyFitsStoredName(file.key, field)) {
            fitting = file.key;
            fittingFor = field;
            fittingShown = inKeychain(file.key) ? wxString() : file.key + kNotInKeychain;
            if (!fittingShown.empty())
                file.key = fittingShown;
        } else {
            // The index's next save corrects an entry the header contradicts.
            if (file.key != unknown)
                index.CheckHeaderOf(file.name);
            wxString shown = KeyShownForHeader(field, keys);
            file.key.swap(shown);
        }
    }

    // A conflict copy names its original only when that file is there too.
    if (!originals.empty()) {
        std::unordered_set<wxString> present;
        for (size_t i = 0; i < count; ++i)
            if (!(*files)[first + i].name.empty())
                present.insert((*files)[first + i].name);
        for (const auto& [i, names] : originals) {
            ListedFile& file = (*files)[first + i];
            for (const wxString& original : names)
                if (original != file.name && present.count(original)) {
                    file.conflictOf = original;
                    break;
                }
        }
    }
    if (left) {
        // The names that are not vault files go; the others keep their order.
        size_t to = first;
        for (size_t i = first; i < first + count; ++i) {
            ListedFile& file = (*files)[i];
            if (file.name.empty())
                continue;
            if (to != i) {
                (*files)[to].name.swap(file.name);
                (*files)[to].key.swap(file.key);
                (*files)[to].conflictOf.swap(file.conflictOf);
            }
            ++to;
        }
        files->resize(to);
    }
    return true;
}

} // namespace fx
