// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <wx/translation.h>

#include "core/io/File.h"
#include "core/io/Utf8.h"
#include "core/keys/KeyStore.h"
#include "core/vault/Labels.h"
#include "core/vault/SyncConflicts.h"
#include "core/vault/VaultFile.h"
#include "core/vault/VaultFormat.h"

namespace fx {

namespace {

// Whether a header made for the key `name` stores `field`: the name's first
// kMaxKeyNameBytes bytes (see StoredKeyName).
bool FitsField(std::string_view name, std::string_view field)
{
    return name.substr(0, kMaxKeyNameBytes) == field;
}

std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

wxString FromUtf8(std::string_view text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

// `name` marked as a key the keychain lacks: "Work (not in keychain)".
std::string NotInKeychain(std::string_view name)
{
    return Utf8(wxString::Format(_("%s (not in keychain)"), FromUtf8(name)));
}

} // namespace

std::string ShownKey(const std::optional<std::string_view>& entry, const HeaderSays& header,
                     const std::vector<std::string>& keychain)
{
    // An index key the keychain lacks is marked as the header's would be:
    // the same file reads alike with or without its entry.
    const auto asIndexed = [&keychain](std::string_view name) {
        return std::find(keychain.begin(), keychain.end(), name) != keychain.end() ? std::string(name)
                                                                                  : NotInKeychain(name);
    };
    switch (header.what) {
    case HeaderSays::What::NotVaultFile:
        return Utf8(Text(Label::NotVaultKey));
    case HeaderSays::What::Unreadable:
        return entry ? asIndexed(*entry) : Utf8(_("Unknown"));
    case HeaderSays::What::KeyName:
        break;
    }
    if (entry && FitsField(*entry, header.field))
        return asIndexed(*entry);
    const std::string* fits = nullptr;
    size_t count = 0;
    for (const std::string& name : keychain)
        if (FitsField(name, header.field)) {
            fits = &name;
            ++count;
        }
    if (count == 1)
        return *fits;
    const std::string text = Utf8(StoredKeyNameText(std::string(header.field)));
    if (count > 1)
        return text + "\xE2\x80\xA6";
    return NotInKeychain(text);
}

bool EntryContradictsHeader(const std::optional<std::string_view>& entry, const HeaderSays& header)
{
    return entry && header.what == HeaderSays::What::KeyName && !FitsField(*entry, header.field);
}

wxString ConflictCopyText(const wxString& original)
{
    return wxString::Format(_("conflict copy of %s"), original);
}

wxString KeyCellText(const wxString& key, const wxString& conflictOf)
{
    if (conflictOf.empty())
        return key;
    return wxString::Format(_("%s (conflict copy of %s)"), key, conflictOf);
}

namespace {

// A header's key-name field in place: a large vault holds one per file.
struct StoredName {
    unsigned char size = 0;
    HeaderSays::What what = HeaderSays::What::Unreadable;
    char bytes[kKeyNameFieldSize - 1] = {};
    HeaderSays Says() const { return {what, std::string_view(bytes, size)}; }
    bool operator==(const StoredName& other) const
    {
        return what == other.what && size == other.size && std::memcmp(bytes, other.bytes, size) == 0;
    }
};

// What the header of the vault file `name` in the folder `dirFd` says.
StoredName ReadStoredName(int dirFd, const std::string& name)
{
    StoredName stored;
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    FileHeader header;
    int err = 0;
    if (!fd.valid() || ReadFull(fd.get(), reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err) < kHeaderSize)
        return stored;
    // As decrypting tells it: another kind of file.
    if (!HeaderNamesKey(header)) {
        stored.what = HeaderSays::What::NotVaultFile;
        return stored;
    }
    const std::string field = HeaderKeyNameBytes(header);
    stored.what = HeaderSays::What::KeyName;
    stored.size = static_cast<unsigned char>(std::min(field.size(), sizeof stored.bytes));
    std::memcpy(stored.bytes, field.data(), stored.size);
    return stored;
}

// Whether a name as the folder holds it is one of the vault's files: UTF-8,
// neither the index nor a sync service's copy of it (see IsVaultFileName).
bool IsVaultFileBytes(const std::string& name)
{
    if (name.empty() || !StrictUtf8(name.data(), name.size()) || name == "vault.conf")
        return false;
    // Every copy of the index starts with its stem.
    return name.compare(0, 5, "vault") != 0 || IsVaultFileName(FromUtf8(name));
}

// The names that are not vault files go; the others keep their order.
void KeepVaultFiles(std::vector<std::string>* names)
{
    names->erase(std::remove_if(names->begin(), names->end(), [](const std::string& n) { return !IsVaultFileBytes(n); }),
                 names->end());
}

// The vault files in the folders of a vault, below its top level: each by
// its path and what its header says.  Each folder is opened through the one
// that holds it without following a link, and only regular files count.
// The headers are read once every folder is walked, on as many threads as
// the top level's walk takes, through the folders' descriptors.
class FolderFiles {
public:
    std::vector<std::string> paths;
    std::vector<StoredName> stored;

    void Walk(int dirFd, const std::string& name, const std::string& path)
    {
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        // The listing owns the descriptor from here.
        DirHandle d(::fdopendir(fd));
        if (!d) {
            ::close(fd);
            return;
        }
        std::vector<std::string> folders;
        const size_t first = paths.size();
        while (const dirent* entry = ::readdir(d.get())) {
            const char* n = entry->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            if (n[0] == '.' && IsTemporaryName(n))
                continue;
            unsigned char type = entry->d_type;
            if (type != DT_REG && type != DT_DIR) {
                struct stat st;
                if (type != DT_UNKNOWN || ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                if (StrictUtf8(n, std::strlen(n)))
                    folders.emplace_back(n);
            } else if (type == DT_REG && IsVaultFileBytes(n)) {
                paths.push_back(path + "/" + n);
                files_.push_back({folders_.size(), path.size() + 1});
            }
        }
        if (paths.size() > first && folders_.size() < mostOpen_) {
            folders_.push_back(std::move(d));  // kept open for the headers
        } else {
            // Beyond so many folders held open, a folder's headers are read now.
            for (size_t i = first; i < paths.size(); ++i) {
                early_.emplace_back(i, ReadStoredName(fd, paths[i].substr(files_[i].nameAt)));
                files_[i].folder = kNone;
            }
        }
        for (const std::string& folder : folders)
            Walk(fd, folder, path + "/" + folder);
    }

    void ReadHeaders()
    {
        stored.resize(paths.size());
        const size_t others = Processors() > 1 ? Processors() - 1 : 0;
        const size_t helpers = std::min<size_t>({others, paths.size() / 2048, 3});
        std::vector<std::thread> threads;
        for (size_t h = 0; h < helpers; ++h) {
            try {
                threads.emplace_back([this] { Read(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        Read();
        for (std::thread& t : threads)
            t.join();
        for (const auto& [i, name] : early_)
            stored[i] = name;
        folders_.clear();
    }

private:
    void Read()
    {
        constexpr size_t kRun = 256;
        for (size_t from; (from = next_.fetch_add(kRun)) < paths.size();)
            for (size_t i = from; i < std::min(paths.size(), from + kRun); ++i) {
                const File& f = files_[i];
                if (f.folder != kNone)
                    stored[i] = ReadStoredName(::dirfd(folders_[f.folder].get()), paths[i].substr(f.nameAt));
            }
    }

    // Folders held open for the headers: half of what the process may open
    // (the rest is the program's), 256 to 8192.
    static size_t MostOpen()
    {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 256;
        return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur) / 2, 256, 8192);
    }
    const size_t mostOpen_ = MostOpen();
    static constexpr size_t kNone = SIZE_MAX;
    struct File {
        size_t folder;   // in folders_, kNone when read early
        size_t nameAt;   // where its own name starts in its path
    };
    std::vector<File> files_;
    std::vector<DirHandle> folders_;
    std::vector<std::pair<size_t, StoredName>> early_;
    std::atomic<size_t> next_{0};
};

// The walk over the folder: a thread of its own reads the names of its
// vault files (see ReadVaultFolder) and then their headers, with helpers on
// a large vault, while the thread that made the walk reads the index; that
// thread takes the names when it needs them and then helps with the
// headers.  Header reads are system calls: beyond a few threads they wait
// for each other in the kernel.
class FolderWalk {
public:
    explicit FolderWalk(const wxString& dir) : dir_(dir)
    {
        try {
            walker_ = std::thread([this] { Walk(); });
        } catch (const std::system_error&) {
            Walk();  // all of it here, now
        }
    }
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;
    ~FolderWalk() { Join(); }

    // The names, once read; false (errno set) when the folder cannot be read.
    // `folders`: the names of the folders it holds.
    [[nodiscard]] bool Names(const std::vector<std::string>** names,
                             const std::vector<std::string>** folders = nullptr)
    {
        std::unique_lock<std::mutex> hold(lock_);
        named_.wait(hold, [this] { return namesReady_; });
        *names = &names_;
        if (folders)
            *folders = &folders_;
        errno = err_;  // errno belongs to the thread that read
        return read_;
    }
    // What each header says, in the order of the names.
    [[nodiscard]] std::vector<StoredName> Headers()
    {
        ReadHeaders();
        Join();
        return std::move(stored_);
    }
    // The files in the vault's folders, once Headers returned.
    FolderFiles& Below() { return below_; }

private:
    static constexpr size_t kParallelFrom = 2048;  // files; below, the walk has no helpers
    static constexpr size_t kMostHelpers = 2;      // beside the walk's own thread and the caller's

    void Walk()
    {
        const bool read = ReadVaultFolder(dir_, &names_, &folders_);
        const int err = errno;
        if (read) {
            KeepVaultFiles(&names_);
            stored_.resize(names_.size());
            dirFd_ = Fd(::open(dir_.utf8_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            // Helpers: one per processor but the caller's and this one, one
            // per kParallelFrom files, at most kMostHelpers.
            const size_t others = Processors() > 2 ? Processors() - 2 : 0;
            const size_t wanted = std::min({others, names_.size() / kParallelFrom, kMostHelpers});
            for (size_t h = 0; h < wanted; ++h) {
                try {
                    helpers_.emplace_back([this] { ReadHeaders(); });
                } catch (const std::system_error&) {
                    break;  // the rest on the threads there are
                }
            }
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            read_ = read;
            err_ = err;
            namesReady_ = true;
        }
        named_.notify_all();
        if (read)
            ReadHeaders();
        // Then the vault's folders, while the caller reads their entries.
        if (read && !folders_.empty()) {
            Fd top(::open(dir_.utf8_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            for (const std::string& folder : folders_)
                if (top.valid() && StrictUtf8(folder.data(), folder.size()))
                    below_.Walk(top.get(), folder, folder);
            below_.ReadHeaders();
        }
    }
    void ReadHeaders()
    {
        constexpr size_t kRun = 256;
        const size_t count = stored_.size();
        for (size_t from; (from = next_.fetch_add(kRun)) < count;)
            for (size_t i = from; i < std::min(count, from + kRun); ++i)
                if (dirFd_.valid())
                    stored_[i] = ReadStoredName(dirFd_.get(), names_[i]);
    }
    // The walk's own thread first: it is the one that starts the helpers.
    void Join()
    {
        if (walker_.joinable())
            walker_.join();
        for (std::thread& helper : helpers_)
            if (helper.joinable())
                helper.join();
    }

    const wxString dir_;
    std::vector<std::string> names_;
    std::vector<std::string> folders_;
    FolderFiles below_;
    std::vector<StoredName> stored_;
    Fd dirFd_;
    std::atomic<size_t> next_{0};
    std::mutex lock_;
    std::condition_variable named_;
    bool namesReady_ = false;
    bool read_ = false;
    int err_ = 0;
    std::vector<std::thread> helpers_;
    std::thread walker_;  // last: the walk starts once everything else is made
};

constexpr uint32_t kNoEntry = UINT32_MAX;

// Each file's index entry, as one of the few keys a vault uses.
struct EntrySlots {
    std::vector<std::string> keys;  // the distinct keys
    std::vector<uint32_t> slot;     // per file: its key's place in `keys`, or kNoEntry
};

// The entries of `names` handed over from the index, which then lets go of
// its own: a large index is not held beside the records.
EntrySlots HandOverEntries(const VaultIndex& index, const std::vector<std::string>& names)
{
    EntrySlots entries;
    entries.slot.resize(names.size());
    std::unordered_map<std::string, uint32_t> slotOf;
    std::optional<std::string> last;
    uint32_t lastSlot = kNoEntry;
    for (size_t i = 0; i < names.size(); ++i) {
        std::optional<std::string> key = index.EntryForBytes(names[i]);
        if (key != last) {
            if (!key) {
                lastSlot = kNoEntry;
            } else {
                const auto slot = slotOf.emplace(*key, static_cast<uint32_t>(entries.keys.size()));
                if (slot.second)
                    entries.keys.push_back(*key);
                lastSlot = slot.first->second;
            }
            last = std::move(key);
        }
        entries.slot[i] = lastSlot;
    }
    index.DropEntries();
    return entries;
}

// How each pairing of an entry and a header is shown, worked out once: a
// vault's files pair few keys with few headers.
class ShownKeys {
public:
    ShownKeys(const EntrySlots& entries, const std::vector<KeyRecord>& keys) : entries_(entries)
    {
        keychain_.reserve(keys.size());
        for (const KeyRecord& key : keys)
            keychain_.push_back(Utf8(key.name));
    }

    struct Shown {
        std::string text;
        bool contradicts = false;  // the entry contradicts the header
    };
    const Shown& For(uint32_t slot, const StoredName& header)
    {
        const Pairing pairing{slot, header};
        if (last_ && last_->first == pairing)
            return last_->second;
        auto found = shown_.find(pairing);
        if (found == shown_.end()) {
            std::optional<std::string_view> entry;
            if (slot != kNoEntry)
                entry = entries_.keys[slot];
            const HeaderSays says = header.Says();
            found = shown_.emplace(pairing, Shown{ShownKey(entry, says, keychain_), EntryContradictsHeader(entry, says)})
                        .first;
        }
        last_ = &*found;
        return found->second;
    }

private:
    struct Pairing {
        uint32_t slot;
        StoredName header;
        bool operator==(const Pairing& other) const { return slot == other.slot && header == other.header; }
    };
    struct PairingHash {
        size_t operator()(const Pairing& p) const
        {
            return std::hash<std::string_view>()(p.header.Says().field) ^ (std::hash<uint32_t>()(p.slot) << 1)
                   ^ static_cast<size_t>(p.header.what);
        }
    };

    const EntrySlots& entries_;
    std::vector<std::string> keychain_;
    std::unordered_map<Pairing, Shown, PairingHash> shown_;
    const std::pair<const Pairing, Shown>* last_ = nullptr;
};

// A conflict copy names its original only when that file is there too.
// `copies`: the files that may be conflict copies, with the names they may
// be copies of.
void MarkConflictCopies(FileListing* files, size_t first,
                        const std::vector<std::pair<size_t, std::vector<wxString>>>& copies)
{
    if (copies.empty())
        return;
    std::unordered_set<std::string_view> present;
    for (size_t i = first; i < files->size(); ++i)
        present.insert((*files)[i].name);
    for (const auto& [i, originals] : copies) {
        ListedFile& file = (*files)[i];
        for (const wxString& original : originals) {
            std::string name = Utf8(original);
            if (name != file.name && present.count(name)) {
                file.conflictOf = std::move(name);
                break;
            }
        }
    }
}

} // namespace

bool ListVault(const wxString& dir, const VaultIndex& index, const std::vector<KeyRecord>& keys,
               FileListing* files)
{
    // Only what look-ups need of the index is kept, so a large index never
    // sits beside the records; and it is read on this thread, where the
    // memory it took is used again for them (a thread's allocations stay
    // apart).  Meanwhile the folder is walked.
    FolderWalk walk(dir);
    index.ReadEntries();
    const std::vector<std::string>* read = nullptr;
    const std::vector<std::string>* folders = nullptr;
    if (!walk.Names(&read, &folders))
        return false;
    // The files in the vault's folders, by path, after the top level's: the
    // walk reads them after the top level's headers, while the entries of
    // the folders are read here.  A vault without folders is listed as it
    // always was, its entries looked up while the headers are read.
    std::vector<StoredName> early;
    std::vector<std::string> combined;
    if (!folders->empty()) {
        index.ReadPathEntries();
        early = walk.Headers();
        const FolderFiles& below = walk.Below();
        combined.reserve(read->size() + below.paths.size());
        combined = *read;
        combined.insert(combined.end(), below.paths.begin(), below.paths.end());
        early.insert(early.end(), below.stored.begin(), below.stored.end());
    }
    const std::vector<std::string>& names = folders->empty() ? *read : combined;
    // Two kinds of work, independent of each other: the headers (a system
    // call or three per file), read by the walk, and here each file's index
    // entry and record (and the names it may be a conflict copy of); then
    // this thread helps with the headers.  What lasts is allocated here.
    const EntrySlots entries = HandOverEntries(index, names);
    const size_t first = files->size();
    files->resize(first + names.size());
    std::vector<std::pair<size_t, std::vector<wxString>>> copies;
    for (size_t i = 0; i < names.size(); ++i) {
        // A copy in a folder is one of a file in the same folder.
        const size_t slash = names[i].rfind('/');
        std::vector<wxString> of = ConflictOriginals(slash == std::string::npos ? names[i] : names[i].substr(slash + 1));
        if (slash != std::string::npos)
            for (wxString& original : of)
                original = FromUtf8(std::string_view(names[i]).substr(0, slash + 1)) + original;
        if (!of.empty())
            copies.emplace_back(first + i, std::move(of));
        (*files)[first + i].name = names[i];
    }
    const std::vector<StoredName> stored = folders->empty() ? walk.Headers() : std::move(early);

    ShownKeys shown(entries, keys);
    for (size_t i = 0; i < stored.size(); ++i) {
        ListedFile& file = (*files)[first + i];
        const ShownKeys::Shown& key = shown.For(entries.slot[i], stored[i]);
        file.key = key.text;
        // The index's next save corrects an entry the header contradicts.
        if (key.contradicts)
            index.CheckHeaderOf(FromUtf8(file.name));
    }
    MarkConflictCopies(files, first, copies);
    return true;
}

} // namespace fx
