// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultIndex.h"

#include <dirent.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include <wx/log.h>

#include "core/config/SharedConfig.h"
#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/io/TempFiles.h"
#include "core/vault/SyncConflicts.h"

namespace fx {

namespace {

const wxString kGroup = "/FileManager";

// Conflict copies of the index that a sync service left beside it, with
// their entries; copies the reader cannot read faithfully are left out (and alone).
struct IndexCopy {
    wxString path;
    std::unique_ptr<ConfigDocument> document;
};

// The copies among `names` (names in `dir`).
std::vector<IndexCopy> ReadIndexCopies(const wxString& dir, const std::vector<wxString>& names)
{
    std::vector<IndexCopy> copies;
    for (const wxString& name : names) {
        IndexCopy copy{dir + "/" + name, std::make_unique<ConfigDocument>()};
        bool exists = false;
        const ConfigResult read = ReadConfigDocument(copy.path, copy.document.get(), &exists, ConfigKind::Index);
        if (!read.ok() || !exists || !copy.document->Faithful())
            continue;
        copies.push_back(std::move(copy));
    }
    return copies;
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
        return KeyFor(wxString::FromUTF8(fileName.data(), fileName.size()));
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
    // The file as it is on disk now, with the pending changes and what the
    // conflict copies of the index know of files it has no entry for.
    std::vector<IndexCopy> copies;
    ConfigChangeOptions options;
    options.kind = ConfigKind::Index;
    // The folder's names come from the transaction's own reading of it.
    std::vector<wxString> copyNames;
    options.listed = [&copyNames](const char* name) {
        // Every copy's name begins with its original's stem.
        if (std::strncmp(name, "vault", 5) != 0)
            return;
        const wxString text = wxString::FromUTF8(name);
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
            copies = ReadIndexCopies(dir, copyNames);
            for (const IndexCopy& copy : copies)
                for (const wxString& name : copy.document->Entries(kGroup)) {
                    wxString key, known;
                    struct stat st;
                    if (doc.Read(kGroup, name, &known) || changes.count(name)
                        || ::stat(OsPath(dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                        continue;
                    copy.document->Read(kGroup, name, &key);
                    changes[name] = {true, key};
                }
            for (const auto& entry : changes) {
                if (entry.second.first) {
                    doc.Write(kGroup, entry.first, entry.second.second);
                } else if (doc.DeleteEntry(kGroup, entry.first) && doc.EntryCount(kGroup) == 0
                           && doc.Subgroups(kGroup).empty()) {
                    doc.DeleteGroup(kGroup);  // the group goes with its last entry
                }
            }
            return true;
        },
        options);
    saved_ = true;
    lastSave_ = std::chrono::steady_clock::now();
    if (!result.ok()) {
        if (!reported_)
            wxLogWarning("The vault index %s %s. It is left as it is, and new files are not recorded in it.",
                         result.path, ConfigProblem(result));
        reported_ = true;
        return false;
    }
    // Their entries are in the index now.
    for (const IndexCopy& copy : copies)
        ::unlink(OsPath(copy.path).c_str());
    pending_.clear();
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
        const wxString text = wxString::FromUTF8(name.data(), name.size());
        if (IsVaultFileName(text))
            names->push_back(text);
    }
    return true;
}

} // namespace fx
