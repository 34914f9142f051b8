// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultIndex.h"

#include <dirent.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include <wx/arrstr.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/config/SharedConfig.h"
#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/io/TempFiles.h"
#include "core/keys/KeyStore.h"
#include "core/vault/SyncConflicts.h"
#include "core/vault/VaultFormat.h"

namespace fx {

namespace {

const wxString kGroup = "/FileManager";
// Entries of files awaited from another computer: name = when first awaited.
const wxString kAwaited = "/Awaited";

// Conflict copies of the index that a sync service left beside it, with
// their entries; copies the reader cannot read faithfully are left out (and alone).
struct IndexCopy {
    wxString path;
    std::unique_ptr<ConfigDocument> document;
};

// The copies among `names` (names in `dir`); the paths of those too large
// to be read go to `tooLarge`.
std::vector<IndexCopy> ReadIndexCopies(const wxString& dir, const std::vector<wxString>& names,
                                       std::vector<wxString>* tooLarge)
{
    std::vector<IndexCopy> copies;
    for (const wxString& name : names) {
        IndexCopy copy{dir + "/" + name, std::make_unique<ConfigDocument>()};
        // Read whole, a copy takes some fifteen times its size while the
        // folder is locked: one far larger than a large vault's index is left.
        struct stat st;
        if (::lstat(OsPath(copy.path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (static_cast<uint64_t>(st.st_size) > VaultIndex::kMostCopyBytes) {
            tooLarge->push_back(copy.path);
            continue;
        }
        bool exists = false;
        const ConfigResult read = ReadConfigDocument(copy.path, copy.document.get(), &exists, ConfigKind::Index);
        if (!read.ok() || !exists || !copy.document->Faithful())
            continue;
        copies.push_back(std::move(copy));
    }
    return copies;
}

bool IsRegularAt(int dirFd, const std::string& name, struct stat* st)
{
    return ::fstatat(dirFd, name.c_str(), st, 0) == 0 && S_ISREG(st->st_mode);
}

// The key-name field of the header of the file `name` in `dirFd`; false
// when the file has no whole header that names a key.
bool ReadHeaderKeyName(int dirFd, const std::string& name, std::string* stored)
{
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return false;
    FileHeader header;
    int err = 0;
    if (ReadFull(fd.get(), reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err) < kHeaderSize
        || !HeaderNamesKey(header))
        return false;
    *stored = HeaderKeyNameBytes(header);
    return true;
}

// The whole key name a header's field names: the field when it is shorter
// than the 16 bytes a name is cut to, else the one name of `known` that
// fits it; empty when no name is sure.
wxString HeaderKey(const std::string& stored, const std::vector<wxString>& known)
{
    if (stored.size() < kKeyNameFieldSize - 1)
        return FromStrictUtf8(stored.data(), stored.size());
    const wxString* fits = nullptr;
    size_t count = 0;
    for (const wxString& name : known)
        if (KeyFitsStoredName(name, stored)) {
            fits = &name;
            ++count;
        }
    return count == 1 ? *fits : wxString();
}

bool NotOlder(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// A path's group below `root` and its entry: "Photos/2024/a.jpg" is the
// entry "a.jpg" of root + "/Photos/2024", a name an entry of `root`.
void SplitPath(const wxString& root, const wxString& path, wxString* group, wxString* entry)
{
    const int slash = path.Find('/', true);
    if (slash == wxNOT_FOUND) {
        *group = root;
        *entry = path;
        return;
    }
    *group = root + "/" + path.Left(static_cast<size_t>(slash));
    *entry = path.Mid(static_cast<size_t>(slash) + 1);
}

bool ReadPath(const ConfigDocument& doc, const wxString& root, const wxString& path, wxString* value)
{
    wxString group, entry;
    SplitPath(root, path, &group, &entry);
    return doc.Read(group, entry, value);
}

void WritePath(ConfigDocument& doc, const wxString& root, const wxString& path, const wxString& value)
{
    wxString group, entry;
    SplitPath(root, path, &group, &entry);
    doc.Write(group, entry, value);
}

// Removes the entry; each group it leaves without entries and subgroups
// goes too, up to `root` itself.
void DeletePath(ConfigDocument& doc, const wxString& root, const wxString& path)
{
    wxString group, entry;
    SplitPath(root, path, &group, &entry);
    if (!doc.DeleteEntry(group, entry))
        return;
    for (;;) {
        if (doc.EntryCount(group) != 0 || !doc.Subgroups(group).empty())
            return;
        doc.DeleteGroup(group);
        if (group.length() <= root.length())
            return;
        group = group.BeforeLast('/');
    }
}

// Every entry of `root` and of the groups below it, by path ("a.jpg",
// "Photos/2024/a.jpg"), with its value.
void EntriesBelow(const ConfigDocument& doc, const wxString& root, const wxString& prefix,
                  std::vector<std::pair<wxString, wxString>>* out)
{
    for (auto& item : doc.Items(root))
        out->emplace_back(prefix + item.first, std::move(item.second));
    for (const wxString& sub : doc.Subgroups(root))
        EntriesBelow(doc, root + "/" + sub, prefix + sub + "/", out);
}

std::vector<std::pair<wxString, wxString>> EntriesBelow(const ConfigDocument& doc, const wxString& root)
{
    std::vector<std::pair<wxString, wxString>> out;
    if (doc.HasGroup(root))
        EntriesBelow(doc, root, wxString(), &out);
    return out;
}

// The last segment of a path.
wxString LastSegment(const wxString& path)
{
    return path.AfterLast('/');
}

// The folder that holds `path` (a path below `dirFd`, as the folder holds
// it), opened segment by segment without following a link (into `*held`
// when it is not `dirFd` itself), and the path's last segment; -1 when
// there is no such folder.
int FolderOf(int dirFd, const std::string& path, Fd* held, std::string* name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *name = path;
        return dirFd;
    }
    *name = path.substr(slash + 1);
    int at = dirFd;
    for (size_t start = 0; start <= slash;) {
        const size_t end = path.find('/', start);
        Fd next(::openat(at, path.substr(start, end - start).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return -1;
        *held = std::move(next);
        at = held->get();
        start = end + 1;
    }
    return at;
}

// Calls `visit` with the folder and name of every entry of the folder
// `dirFd` and of the folders below it, and the entry's path (relative to
// the folder first given, as the folder holds it), but the folders
// themselves and temporaries; folders are opened without following a link,
// and those whose name is not UTF-8 are left out.  `dirFd` is taken over.
void VisitTree(int dirFd, const std::string& prefix,
               const std::function<void(int, const std::string&, const std::string&)>& visit)
{
    DirHandle folder(dirFd >= 0 ? ::fdopendir(dirFd) : nullptr);
    if (!folder) {
        if (dirFd >= 0)
            ::close(dirFd);
        return;
    }
    const int fd = ::dirfd(folder.get());
    for (const dirent* entry; (entry = ::readdir(folder.get()));) {
        const std::string bytes = entry->d_name;
        if (bytes == "." || bytes == ".." || (bytes[0] == '.' && IsTemporaryName(bytes)) || !IndexCanHoldBytes(bytes))
            continue;
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
            const int sub = ::openat(fd, bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                if (StrictUtf8(bytes.data(), bytes.size()))
                    VisitTree(sub, prefix + bytes + "/", visit);
                else
                    ::close(sub);
                continue;
            }
        }
        visit(fd, bytes, prefix + bytes);
    }
}

} // namespace

// File names (folded as the reader matches them) and the key each names;
// a vault uses few keys, so each key is held once.
struct VaultIndex::Entries {
    std::unordered_map<std::string, uint32_t> keyOf;
    std::vector<std::string> keys;  // UTF-8
    // The entries of the folders' groups, by folded path, with their keys
    // (UTF-8): read on the first look-up of a path, under the read lock.
    mutable bool nestedRead = false;
    mutable std::unordered_map<std::string, uint32_t> nested;  // into nestedKeys
    mutable std::vector<std::string> nestedKeys;                // UTF-8
};

VaultIndex::VaultIndex(const wxString& vaultDir) : path_(Absolute(vaultDir) + "/vault.conf") {}

const VaultIndex::Entries& VaultIndex::Read() const
{
    const std::lock_guard<std::mutex> hold(readLock_);
    if (!entries_) {
        auto entries = std::make_unique<Entries>();
        std::unordered_map<std::string, uint32_t> keyIndex;
        // What cannot be read shows no entries; a save says why.  Of an
        // entry written twice the later value counts, as for the toolkit.
        ScanConfigEntries(path_, ConfigKind::Index, kGroup, [&](const std::string& name, const std::string& value) {
            const auto key = keyIndex.emplace(value, static_cast<uint32_t>(entries->keys.size()));
            // A value that is no UTF-8 reads as an empty key name.
            if (key.second)
                entries->keys.push_back(StrictUtf8(value.data(), value.size()) ? value : std::string());
            entries->keyOf[FoldedEntryName(name)] = key.first->second;
        });
        entries_ = std::move(entries);
    }
    return *entries_;
}

void VaultIndex::ReadEntries() const
{
    Read();
}

void VaultIndex::DropEntries() const
{
    const std::lock_guard<std::mutex> hold(readLock_);
    entries_.reset();
}

VaultIndex::~VaultIndex()
{
    // The last chance: a failed save says so in the log.
    (void)Save();
}

std::optional<wxString> VaultIndex::EntryFor(const wxString& fileName) const
{
    if (!IndexCanHoldPath(fileName))
        return std::nullopt;
    const auto it = pending_.find(fileName);
    if (it != pending_.end())
        return it->second.first ? std::optional<wxString>(it->second.second) : std::nullopt;
    const std::optional<std::string> key = fileName.Find('/') != wxNOT_FOUND
                                               ? KeyOfPath(fileName)
                                               : KeyOfFolded(FoldedEntryName(fileName));
    if (!key)
        return std::nullopt;
    return wxString::FromUTF8(key->data(), key->size());
}

std::optional<std::string> VaultIndex::EntryForBytes(const std::string& fileName) const
{
    if (fileName.find('/') != std::string::npos) {
        // A listing's many paths: looked up as bytes when no change is pending.
        bool fits = pending_.empty() && StrictUtf8(fileName.data(), fileName.size());
        for (size_t start = 0; fits;) {
            const size_t slash = fileName.find('/', start);
            const std::string segment = fileName.substr(start, slash == std::string::npos ? slash : slash - start);
            fits = segment != "." && segment != ".." && IndexCanHoldBytes(segment);
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        if (fits)
            return KeyOfFoldedPath(FoldedEntryName(fileName));
        const std::optional<wxString> key = EntryFor(FromStrictUtf8(fileName.data(), fileName.size()));
        return key ? std::optional<std::string>(key->utf8_string()) : std::nullopt;
    }
    if (!IndexCanHoldBytes(fileName))
        return std::nullopt;
    if (!pending_.empty()) {
        const std::optional<wxString> key = EntryFor(FromStrictUtf8(fileName.data(), fileName.size()));
        return key ? std::optional<std::string>(key->utf8_string()) : std::nullopt;
    }
    return KeyOfFolded(FoldedEntryName(fileName));
}

wxString VaultIndex::KeyFor(const wxString& fileName) const
{
    return EntryFor(fileName).value_or("Unknown");
}

std::optional<std::string> VaultIndex::KeyOfPath(const wxString& path) const
{
    return KeyOfFoldedPath(FoldedEntryName(path));
}

std::optional<std::string> VaultIndex::KeyOfFoldedPath(const std::string& folded) const
{
    const Entries& entries = Read();
    const std::lock_guard<std::mutex> hold(readLock_);
    if (!entries.nestedRead) {
        // Scanned once: the entries of the folders' groups, by their paths,
        // each key name kept once.  As for the top level, of an entry written
        // twice the later value counts, and what cannot be read shows none.
        std::unordered_map<std::string, uint32_t> keyIndex;
        std::string path;
        ScanConfigTreeEntries(path_, ConfigKind::Index, kGroup,
                              [&](const std::string& below, const std::string& name, const std::string& value) {
                                  if (below.empty())
                                      return;  // the top level's entries are Read's
                                  const auto key =
                                      keyIndex.emplace(value, static_cast<uint32_t>(entries.nestedKeys.size()));
                                  if (key.second)
                                      entries.nestedKeys.push_back(
                                          StrictUtf8(value.data(), value.size()) ? value : std::string());
                                  path.assign(below).append(1, '/').append(name);
                                  entries.nested[FoldedEntryName(path)] = key.first->second;
                              });
        entries.nestedRead = true;
    }
    const auto found = entries.nested.find(folded);
    if (found == entries.nested.end())
        return std::nullopt;
    return entries.nestedKeys[found->second];
}

std::optional<std::string> VaultIndex::KeyOfFolded(const std::string& folded) const
{
    const Entries& entries = Read();
    const auto found = entries.keyOf.find(folded);
    if (found == entries.keyOf.end())
        return std::nullopt;
    return entries.keys[found->second];
}

void VaultIndex::Record(const wxString& fileName, const wxString& keyName)
{
    Note(fileName, keyName);
    // A failed save logs it and keeps the entry for the next one.
    (void)Save();
}

void VaultIndex::Forget(const wxString& fileName)
{
    // The entry a trimmed name would reach is another file's.
    if (!IndexCanHoldPath(fileName))
        return;
    pending_[fileName] = {false, wxString()};
    // A failed save logs it and keeps the change for the next one.
    (void)Save();
}

void VaultIndex::CheckHeaderOf(const wxString& fileName) const
{
    const std::lock_guard<std::mutex> hold(checkLock_);
    toCheck_.insert(fileName);
}

void VaultIndex::Note(const wxString& fileName, const wxString& keyName)
{
    if (IndexCanHoldPath(fileName))
        pending_[fileName] = {true, keyName};
}

bool VaultIndex::SaveIfDue()
{
    if (saved_ && std::chrono::steady_clock::now() - lastSave_ < std::chrono::seconds(1))
        return true;
    return Save();
}

bool VaultIndex::Save()
{
    if (pending_.empty())
        return true;
    const wxString dir = path_.BeforeLast('/');
    // The file as it is on disk now, with the pending changes, what the
    // conflict copies of the index know that it does not, and the keys the
    // headers name where it has none or another (see VaultIndex.h).
    std::vector<IndexCopy> copies;
    std::vector<wxString> tooLarge;
    bool scanned = false;
    ConfigChangeOptions options;
    options.kind = ConfigKind::Index;
    // The folder's names come from the transaction's own reading of it.
    std::vector<wxString> copyNames;
    options.listed = [&copyNames](const char* name) {
        // Every copy's name begins with its original's stem.
        if (std::strncmp(name, "vault", 5) != 0)
            return;
        const wxString text = FromStrictUtf8(name, std::strlen(name));
        if (!text.empty() && IsIndexConflictCopy(text))
            copyNames.push_back(text);
    };
    // The transaction reads the file afresh; the entries read before are let
    // go (a large index is held once), and read again when next asked for.
    entries_.reset();
    const ConfigResult result = ChangeConfigDocument(
        path_,
        [&](ConfigDocument& doc, bool) {
            std::map<wxString, std::pair<bool, wxString>> changes = pending_;
            tooLarge.clear();
            copies = ReadIndexCopies(dir, copyNames, &tooLarge);
            DirHandle folder(::opendir(OsPath(dir).c_str()));
            const int dirFd = folder ? ::dirfd(folder.get()) : -1;
            struct stat st;
            const auto present = [&](const wxString& name) {
                Fd held;
                std::string last;
                const int at = dirFd >= 0 ? FolderOf(dirFd, OsPath(name), &held, &last) : -1;
                return at >= 0 && IsRegularAt(at, last, &st);
            };
            std::set<wxString> suspect;   // entries whose header decides
            {
                const std::lock_guard<std::mutex> hold(checkLock_);
                suspect = toCheck_;
            }
            std::set<wxString> awaitNow;  // entries awaited from this save on
            std::set<wxString> arrived;   // awaited notes that go
            for (const IndexCopy& copy : copies)
                for (const auto& [name, key] : EntriesBelow(*copy.document, kGroup)) {
                    wxString known;
                    if (changes.count(name) || !IndexCanHoldPath(name))
                        continue;
                    const bool there = present(name);
                    if (ReadPath(doc, kGroup, name, &known)) {
                        if (there && known != key)
                            suspect.insert(name);
                        continue;
                    }
                    changes[name] = {true, key};
                    if (there)
                        suspect.insert(name);
                    else
                        awaitNow.insert(name);
                }
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            for (const auto& [name, since] : EntriesBelow(doc, kAwaited)) {
                long long from = 0;
                awaitNow.erase(name);  // awaited already
                if (pending_.count(name) || present(name)) {
                    arrived.insert(name);
                    suspect.insert(name);
                } else if (!since.ToLongLong(&from)) {
                    awaitNow.insert(name);  // not a time: from now on
                } else if (now - from >= kAwaitFor.count()) {
                    // Gone for good.
                    arrived.insert(name);
                    changes[name] = {false, wxString()};
                }
            }
            // The headers.  A file changed since the index was last written
            // here may be another computer's, with another key.
            struct stat indexSt;
            const bool indexed = ::lstat(OsPath(path_).c_str(), &indexSt) == 0;
            // The file `bytes` of the folder `at`, at the path `name`.
            const auto check = [&](int at, const std::string& bytes, const wxString& name, bool mustRead) {
                if (!IsVaultFileName(LastSegment(name)) || pending_.count(name) || !IsRegularAt(at, bytes, &st))
                    return;
                wxString current;
                const auto change = changes.find(name);
                const bool has = change != changes.end() ? change->second.first : ReadPath(doc, kGroup, name, &current);
                if (change != changes.end()) {
                    if (!has)
                        return;  // being dropped
                    current = change->second.second;
                }
                if (has && indexed && !mustRead && !NotOlder(st.st_ctim, indexSt.st_ctim))
                    return;
                std::string stored;
                if (!ReadHeaderKeyName(at, bytes, &stored) || (has && KeyFitsStoredName(current, stored)))
                    return;
                const wxString key = HeaderKey(stored, keyNames_);
                if (!key.empty())
                    changes[name] = {true, key};
                else if (has)
                    changes[name] = {false, wxString()};  // the listing shows the header's
            };
            // Every file, on the first save and then at most every
            // kScanEvery (a batch saves every second); the files named
            // above on every save.
            const auto started = std::chrono::steady_clock::now();
            scanned = !scanned_ || started - lastScan_ >= kScanEvery;
            // Through the vault's folders too: a file in one is checked by
            // its path from the vault's folder.
            if (scanned && dirFd >= 0)
                VisitTree(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0), std::string(),
                          [&](int at, const std::string& bytes, const std::string& path) {
                              const wxString name = FromStrictUtf8(path.data(), path.size());
                              if (!name.empty())
                                  check(at, bytes, name, suspect.count(name) != 0);
                          });
            if (!scanned)
                for (const wxString& name : suspect)
                    if (IndexCanHoldPath(name)) {
                        Fd held;
                        std::string last;
                        const int at = dirFd >= 0 ? FolderOf(dirFd, OsPath(name), &held, &last) : -1;
                        if (at >= 0)
                            check(at, last, name, true);
                    }
            for (const auto& entry : changes) {
                if (entry.second.first)
                    WritePath(doc, kGroup, entry.first, entry.second.second);
                else
                    DeletePath(doc, kGroup, entry.first);  // a group goes with its last entry
            }
            for (const auto& entry : pending_)
                arrived.insert(entry.first);
            for (const wxString& name : arrived)
                if (!awaitNow.count(name))
                    DeletePath(doc, kAwaited, name);
            for (const wxString& name : awaitNow)
                WritePath(doc, kAwaited, name, wxString::Format("%lld", static_cast<long long>(now)));
            if (doc.HasGroup(kAwaited) && doc.EntryCount(kAwaited) == 0 && doc.Subgroups(kAwaited).empty())
                doc.DeleteGroup(kAwaited);
            return true;
        },
        options);
    saved_ = true;
    lastSave_ = std::chrono::steady_clock::now();
    if (scanned && result.ok()) {
        scanned_ = true;
        lastScan_ = lastSave_;
    }
    for (const wxString& copy : tooLarge)
        if (std::find(reportedCopies_.begin(), reportedCopies_.end(), copy) == reportedCopies_.end()) {
            wxLogWarning(_("The conflict copy %s of the vault index is larger than %d MiB. It is left as it is, "
                           "and its entries are not taken into the index."),
                         copy, static_cast<int>(kMostCopyBytes / (1024 * 1024)));
            reportedCopies_.push_back(copy);
        }
    if (!result.ok()) {
        if (!reported_) {
            // Which files lack their entry: the next save that succeeds
            // records them (from these changes, or from their headers).
            wxString unrecorded;
            size_t named = 0;
            for (const auto& entry : pending_) {
                if (!entry.second.first)
                    continue;
                if (++named > 20) {
                    unrecorded += ", ...";
                    break;
                }
                unrecorded += (named > 1 ? ", " : "") + entry.first;
            }
            wxLogWarning("%s", unrecorded.empty()
                                   ? wxString::Format(_("The vault index %s %s. It is left as it is, and new files "
                                                        "are not recorded in it."),
                                                      result.path, ConfigProblem(result))
                                   : wxString::Format(_("The vault index %s %s. It is left as it is, and new files "
                                                        "are not recorded in it: %s (the next change of the vault "
                                                        "records them)."),
                                                      result.path, ConfigProblem(result), unrecorded));
        }
        reported_ = true;
        return false;
    }
    // Their entries are in the index now.
    for (const IndexCopy& copy : copies)
        ::unlink(OsPath(copy.path).c_str());
    pending_.clear();
    {
        const std::lock_guard<std::mutex> hold(checkLock_);
        toCheck_.clear();
    }
    return true;
}

bool ReadVaultFolder(const wxString& dir, std::vector<std::string>* bytes, std::vector<std::string>* folders)
{
    DirHandle d(::opendir(dir.utf8_str()));
    if (!d)
        return false;
    const int fd = ::dirfd(d.get());
    while (const dirent* entry = ::readdir(d.get())) {
        const char* name = entry->d_name;
        // Every temporary's name starts with ".".
        if (name[0] == '.' && IsTemporaryName(name))
            continue;
        // The vault's folders, never through a link.
        if (folders && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            struct stat st;
            if (entry->d_type == DT_DIR
                || (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))) {
                if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
                    folders->emplace_back(name);
                continue;
            }
        }
        // Plain files only; a link counts as what it points to.  The folder
        // says most types itself; links and unknown types are looked up.
        if (entry->d_type != DT_REG) {
            struct stat st;
            if ((entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) || ::fstatat(fd, name, &st, 0) != 0
                || !S_ISREG(st.st_mode))
                continue;
        }
        bytes->emplace_back(name);
    }
    return true;
}

bool IndexCanHoldBytes(const std::string& name)
{
    if (name.empty() || name[0] == '!' || name.find_first_of("\n\r") != std::string::npos)
        return false;
    // The readers trim what the toolkit counts as blank (ASCII only).
    const char last = name.back();
    return last != ' ' && (last < '\t' || last > '\r');
}

bool ValidUtf8Name(const wxString& name)
{
    const wxScopedCharBuffer bytes = name.utf8_str();
    return bytes.length() > 0 && wxString::FromUTF8(bytes.data(), bytes.length()) == name
           && name.Find(wxUniChar(0xFFFD)) == wxNOT_FOUND;
}

bool IndexCanHold(const wxString& name)
{
    const std::string bytes = OsPath(name);
    return IndexCanHoldBytes(bytes) && wxString::FromUTF8(bytes.data(), bytes.size()) == name;
}

bool IndexCanHoldPath(const wxString& path)
{
    if (path.Find('/') == wxNOT_FOUND)
        return path != "." && path != ".." && IndexCanHold(path);
    for (const wxString& segment : wxSplit(path, '/', '\0'))
        if (segment == "." || segment == ".." || !IndexCanHold(segment))
            return false;  // an empty segment is no name either
    return true;
}

bool IsTemporaryName(const std::string& name)
{
    static const char kSyncthing[] = ".syncthing.", kTmp[] = ".tmp";
    const size_t prefix = sizeof kSyncthing - 1, suffix = sizeof kTmp - 1;
    if (name.size() > prefix + suffix && name.compare(0, prefix, kSyncthing) == 0
        && name.compare(name.size() - suffix, suffix, kTmp) == 0)
        return true;
    return IsTempName(name);
}

bool IsVaultFileName(const wxString& text)
{
    // A name that is not UTF-8 reads empty: it cannot be addressed again.
    // A sync service's copy of the index is merged by the next save.
    return !text.empty() && text != "vault.conf" && !IsIndexConflictCopy(text);
}

bool IsPlainFolder(const wxString& dir)
{
    std::vector<wxString> names;
    struct stat st;
    const bool indexed = ::lstat(OsPath(TrimDir(dir) + "/vault.conf").c_str(), &st) == 0;
    return !indexed && ListVaultFiles(dir, &names) && !names.empty();
}

bool ListVaultFiles(const wxString& dir, std::vector<wxString>* names)
{
    std::vector<std::string> read;
    if (!ReadVaultFolder(dir, &read))
        return false;
    for (const std::string& name : read) {
        const wxString text = FromStrictUtf8(name.data(), name.size());
        if (IsVaultFileName(text))
            names->push_back(text);
    }
    return true;
}

} // namespace fx
