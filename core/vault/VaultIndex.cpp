// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultIndex.h"

#include <dirent.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include <wx/log.h>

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

} // namespace

// File names (folded as the reader matches them) and the key each names;
// a vault uses few keys, so each key is held once.
struct VaultIndex::Entries {
    std::unordered_map<std::string, uint32_t> keyOf;
    std::vector<wxString> keys;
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
            if (key.second)
                entries->keys.push_back(wxString::FromUTF8(value.data(), value.size()));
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
    Save();
}

wxString VaultIndex::KeyFor(const wxString& fileName) const
{
    if (!IndexCanHold(fileName))
        return "Unknown";
    const auto it = pending_.find(fileName);
    if (it != pending_.end())
        return it->second.first ? it->second.second : wxString("Unknown");
    return KeyOfFolded(FoldedEntryName(fileName));
}

wxString VaultIndex::KeyForBytes(const std::string& fileName) const
{
    if (!IndexCanHoldBytes(fileName))
        return "Unknown";
    if (!pending_.empty())
        return KeyFor(FromStrictUtf8(fileName.data(), fileName.size()));
    return KeyOfFolded(FoldedEntryName(fileName));
}

wxString VaultIndex::KeyOfFolded(const std::string& folded) const
{
    const Entries& entries = Read();
    const auto found = entries.keyOf.find(folded);
    return found != entries.keyOf.end() ? entries.keys[found->second] : wxString("Unknown");
}

void VaultIndex::Record(const wxString& fileName, const wxString& keyName)
{
    Note(fileName, keyName);
    Save();
}

void VaultIndex::Forget(const wxString& fileName)
{
    // The entry a trimmed name would reach is another file's.
    if (!IndexCanHold(fileName))
        return;
    pending_[fileName] = {false, wxString()};
    Save();
}

void VaultIndex::CheckHeaderOf(const wxString& fileName) const
{
    const std::lock_guard<std::mutex> hold(checkLock_);
    toCheck_.insert(fileName);
}

void VaultIndex::Note(const wxString& fileName, const wxString& keyName)
{
    if (IndexCanHold(fileName))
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
                return dirFd >= 0 && IsRegularAt(dirFd, OsPath(name), &st);
            };
            std::set<wxString> suspect;   // entries whose header decides
            {
                const std::lock_guard<std::mutex> hold(checkLock_);
                suspect = toCheck_;
            }
            std::set<wxString> awaitNow;  // entries awaited from this save on
            std::set<wxString> arrived;   // awaited notes that go
            for (const IndexCopy& copy : copies)
                for (const wxString& name : copy.document->Entries(kGroup)) {
                    wxString key, known;
                    if (changes.count(name) || !IndexCanHold(name))
                        continue;
                    copy.document->Read(kGroup, name, &key);
                    const bool there = present(name);
                    if (doc.Read(kGroup, name, &known)) {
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
            for (const auto& [name, since] : doc.Items(kAwaited)) {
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
            const auto check = [&](const std::string& bytes, const wxString& name, bool mustRead) {
                if (!IsVaultFileName(name) || pending_.count(name) || !IsRegularAt(dirFd, bytes, &st))
                    return;
                wxString current;
                const auto change = changes.find(name);
                const bool has = change != changes.end() ? change->second.first : doc.Read(kGroup, name, &current);
                if (change != changes.end()) {
                    if (!has)
                        return;  // being dropped
                    current = change->second.second;
                }
                if (has && indexed && !mustRead && !NotOlder(st.st_ctim, indexSt.st_ctim))
                    return;
                std::string stored;
                if (!ReadHeaderKeyName(dirFd, bytes, &stored) || (has && KeyFitsStoredName(current, stored)))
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
            for (const dirent* entry; scanned && folder && (entry = ::readdir(folder.get()));) {
                const std::string bytes = entry->d_name;
                if ((bytes[0] == '.' && IsTemporaryName(bytes)) || !IndexCanHoldBytes(bytes))
                    continue;
                const wxString name = FromStrictUtf8(bytes.data(), bytes.size());
                check(bytes, name, suspect.count(name) != 0);
            }
            if (!scanned)
                for (const wxString& name : suspect)
                    if (IndexCanHold(name))
                        check(OsPath(name), name, true);
            for (const auto& entry : changes) {
                if (entry.second.first) {
                    doc.Write(kGroup, entry.first, entry.second.second);
                } else if (doc.DeleteEntry(kGroup, entry.first) && doc.EntryCount(kGroup) == 0
                           && doc.Subgroups(kGroup).empty()) {
                    doc.DeleteGroup(kGroup);  // the group goes with its last entry
                }
            }
            for (const auto& entry : pending_)
                arrived.insert(entry.first);
            for (const wxString& name : arrived)
                if (!awaitNow.count(name))
                    doc.DeleteEntry(kAwaited, name);
            for (const wxString& name : awaitNow)
                doc.Write(kAwaited, name, wxString::Format("%lld", static_cast<long long>(now)));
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
            wxLogWarning("The conflict copy %s of the vault index is larger than %d MiB. It is left as it is, "
                         "and its entries are not taken into the index.",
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
            wxLogWarning("The vault index %s %s. It is left as it is, and new files are not recorded in it%s.",
                         result.path, ConfigProblem(result),
                         unrecorded.empty() ? wxString()
                                            : ": " + unrecorded + " (the next change of the vault records them)");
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

bool ReadVaultFolder(const wxString& dir, std::vector<std::string>* bytes)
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
