// SPDX-License-Identifier: Apache-2.0
#include "core/config/SharedConfig.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>

#include "core/config/KeychainKeys.h"
#include "core/io/AtomicOutput.h"
#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/io/TempFiles.h"

namespace fx {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

SpellingRule RuleOf(ConfigKind kind)
{
    return kind == ConfigKind::Keychain ? KeychainSpelling : nullptr;
}

// The file a path names: a keychain's link is followed, an index's is not
// (its folder's are).
wxString FileOf(const wxString& path, ConfigKind kind)
{
    if (kind == ConfigKind::Keychain)
        return RealPath(path);
    const wxString absolute = Absolute(path);
    const wxString folder = RealPath(ParentDir(absolute));
    return (folder == "/" ? wxString() : folder) + "/" + BaseName(absolute);
}

// Reads the regular file at `path` (`exists` tells whether it was there),
// without waiting on a pipe and never more than the kind's limit.
ConfigStatus ReadBytes(const std::string& path, ConfigKind kind, std::string* bytes, bool* exists, int* err)
{
    *err = 0;
    *exists = false;
    const int noFollow = kind == ConfigKind::Index ? O_NOFOLLOW : 0;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return ConfigStatus::Ok;
        // An index that is a symbolic link is not read: the next change replaces it.
        if (noFollow && errno == ELOOP)
            return ConfigStatus::Ok;
        *err = errno;
        return ConfigStatus::ReadFailed;
    }
    *exists = true;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        *err = errno;
        return ConfigStatus::ReadFailed;
    }
    if (!S_ISREG(st.st_mode))
        return ConfigStatus::NotRegular;
    const uint64_t limit = ConfigSizeLimit(kind);
    if (static_cast<uint64_t>(st.st_size) > limit)
        return ConfigStatus::TooLarge;
    bytes->reserve(static_cast<size_t>(st.st_size));
    unsigned char buf[65536];
    for (;;) {
        const size_t n = ReadFull(fd.get(), buf, sizeof buf, err);
        bytes->append(reinterpret_cast<const char*>(buf), n);
        if (bytes->size() > limit)
            return ConfigStatus::TooLarge;  // it grew while being read
        if (*err)
            return ConfigStatus::ReadFailed;
        if (n < sizeof buf)
            break;
    }
    // What the reader holds grows with the lines: they are bounded too.
    if (static_cast<uint64_t>(std::count(bytes->begin(), bytes->end(), '\n')) >= ConfigLineLimit(kind))
        return ConfigStatus::TooLarge;
    return ConfigStatus::Ok;
}

// Takes an exclusive lock on a folder, waiting up to `waitMs`.
bool LockFolder(const std::string& folder, int waitMs, Fd& lock, int* err)
{
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        *err = errno;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *err = errno;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *err = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lock = std::move(fd);
    return true;
}

ConfigResult Result(ConfigStatus status, const wxString& path, ConfigKind kind, int err = 0,
                    const ConfigFault& fault = ConfigFault())
{
    ConfigResult r;
    r.status = status;
    r.path = path;
    r.err = err;
    r.fault = fault;
    r.badLine = fault.line;
    r.kind = kind;
    return r;
}

// Puts `bytes` in place of `file` as an unseen owner-only file, flushed to disk.
bool WriteFile(const std::string& file, const std::string& bytes, int* err)
{
    AtomicOutput out;
    return out.Create(wxString::FromUTF8(file.c_str()), err)
           && WriteFull(out.fd(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), err)
           && out.Sync(err) && out.Place(err);
}

// The transaction: `apply` gets the file's bytes under the lock and sets
// the new ones; it returns the status to end with (Ok to write).
ConfigResult Transact(const wxString& path, const ConfigChangeOptions& options,
                      const std::function<ConfigStatus(const std::string& before, bool exists,
                                                       std::string* after, ConfigFault* fault)>& apply)
{
    const wxString real = FileOf(path, options.kind);
    const std::string file = OsPath(real);
    const wxString folder = ParentDir(real);
    int err = 0;

    if (options.createFolder && !IsDirectory(folder) && !MakeFolders(folder, 0700, &err))
        return Result(ConfigStatus::WriteFailed, real, options.kind, err);

    Fd lock;
    if (!LockFolder(OsPath(folder), options.waitMs, lock, &err))
        return Result(err == EWOULDBLOCK ? ConfigStatus::Busy : ConfigStatus::WriteFailed, real, options.kind, err);
    // Only the lock holder writes temporaries here: any that is not locked
    // was left by a writer that was killed.
    RemoveStaleTemps(folder, options.listed);

    std::string before;
    bool exists = false;
    const ConfigStatus read = ReadBytes(file, options.kind, &before, &exists, &err);
    if (read != ConfigStatus::Ok)
        return Result(read, real, options.kind, err);
    if (!exists && !options.mayCreate)
        return Result(ConfigStatus::Vanished, real, options.kind);

    std::string after;
    ConfigFault fault;
    const ConfigStatus applied = apply(before, exists, &after, &fault);
    if (applied != ConfigStatus::Ok)
        return Result(applied, real, options.kind, 0, fault);
    if (exists && after == before)
        return Result(ConfigStatus::Ok, real, options.kind);
    if (!WriteFile(file, after, &err))
        return Result(ConfigStatus::WriteFailed, real, options.kind, err);
    // The new name is on disk only once the folder is.
    ::fsync(lock.get());
    return Result(ConfigStatus::Ok, real, options.kind);
}

} // namespace

uint64_t ConfigSizeLimit(ConfigKind kind)
{
    return kind == ConfigKind::Index ? 64 * kMiB : 16 * kMiB;
}

uint64_t ConfigLineLimit(ConfigKind kind)
{
    // 32 bytes a line on average: far more than any keychain or index holds.
    return ConfigSizeLimit(kind) / 32;
}

std::unique_ptr<wxFileConfig> ParseConfig(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    wxMemoryInputStream in(utf8.data(), utf8.length());
    return std::make_unique<wxFileConfig>(in, wxConvUTF8);
}

wxString ConfigText(wxFileConfig& config)
{
    wxMemoryOutputStream out;
    config.Save(out, wxConvUTF8);
    const size_t n = out.GetSize();
    std::string bytes(n, '\0');
    if (n)
        out.CopyTo(&bytes[0], n);
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

wxString RealPath(const wxString& path)
{
    const wxString absolute = Absolute(path);
    char buf[PATH_MAX];
    if (::realpath(absolute.utf8_str(), buf))
        return wxString::FromUTF8(buf);
    // Not there yet: resolve the folder, keep the name.
    const wxString folder = ParentDir(absolute);
    if (::realpath(folder.utf8_str(), buf)) {
        const wxString real = wxString::FromUTF8(buf);
        return (real == "/" ? wxString() : real) + "/" + BaseName(absolute);
    }
    return absolute;
}

wxString ConfigProblem(const ConfigResult& r)
{
    switch (r.status) {
    case ConfigStatus::Ok:
    case ConfigStatus::Abandoned:
        return FaultText(r.fault);  // read, but only read
    case ConfigStatus::Busy:
        return "is busy: another program is changing it";
    case ConfigStatus::Vanished:
        return "is no longer there";
    case ConfigStatus::Faulty:
        return FaultText(r.fault);
    case ConfigStatus::NotRegular:
        return "is not a regular file";
    case ConfigStatus::TooLarge:
        return wxString::Format("is larger than %d MiB or %d lines", static_cast<int>(ConfigSizeLimit(r.kind) / kMiB),
                                static_cast<int>(ConfigLineLimit(r.kind)));
    case ConfigStatus::ReadFailed:
        return "could not be read (" + SysText(r.err) + ")";
    case ConfigStatus::WriteFailed:
        return "could not be saved (" + SysText(r.err) + ")";
    }
    return wxString();
}

ConfigResult ReadConfigDocument(const wxString& path, ConfigDocument* document, bool* exists, ConfigKind kind)
{
    const wxString real = FileOf(path, kind);
    std::string bytes;
    int err = 0;
    const ConfigStatus read = ReadBytes(OsPath(real), kind, &bytes, exists, &err);
    if (read != ConfigStatus::Ok) {
        document->Parse(std::string());
        return Result(read, real, kind, err);
    }
    document->Parse(bytes, RuleOf(kind));
    ConfigResult r = Result(ConfigStatus::Ok, real, kind, 0, document->Fault());
    return r;
}

ConfigResult ScanConfigEntries(const wxString& path, ConfigKind kind, const wxString& group,
                               const ConfigDocument::EntryVisitor& visit)
{
    const wxString real = FileOf(path, kind);
    std::string bytes;
    bool exists = false;
    int err = 0;
    const ConfigStatus read = ReadBytes(OsPath(real), kind, &bytes, &exists, &err);
    if (read == ConfigStatus::Ok)
        ConfigDocument::ScanEntries(bytes, RuleOf(kind), group, visit);
    return Result(read, real, kind, read == ConfigStatus::Ok ? 0 : err);
}

ConfigResult ReadConfigFile(const wxString& path, ConfigSnapshot* snapshot, ConfigKind kind)
{
    snapshot->document = std::make_unique<ConfigDocument>();
    const ConfigResult r = ReadConfigDocument(path, snapshot->document.get(), &snapshot->exists, kind);
    snapshot->fault = r.fault;
    snapshot->badLine = r.badLine;
    if (!r.ok())
        return r;
    // The toolkit reads the file itself when the reader found nothing it
    // would take otherwise, else the reader's view of it.
    const ConfigDocument& doc = *snapshot->document;
    const std::string text = doc.Faithful() ? doc.Text() : doc.CleanText();
    wxLogNull quiet;
    snapshot->config = ParseConfig(wxString::FromUTF8(text.data(), text.size()));
    return r;
}

ConfigResult ChangeConfigFile(const wxString& path, const std::function<bool(wxFileConfig&)>& apply,
                              const ConfigChangeOptions& options)
{
    return Transact(path, options, [&](const std::string& bytes, bool, std::string* after, ConfigFault* fault) {
        ConfigDocument doc;
        doc.Parse(bytes, RuleOf(options.kind));
        if (!doc.Faithful()) {
            *fault = doc.Fault();
            return ConfigStatus::Faulty;
        }
        const std::string text = doc.Text();
        const wxString before = wxString::FromUTF8(text.data(), text.size());
        std::unique_ptr<wxFileConfig> config = ParseConfig(before);
        if (!apply(*config))
            return ConfigStatus::Abandoned;
        const wxString changed = ConfigText(*config);
        // The toolkit's own rendering of an unchanged file is no change.
        *after = changed == ConfigText(*ParseConfig(before)) ? bytes : std::string(changed.utf8_str());
        return ConfigStatus::Ok;
    });
}

ConfigResult ChangeConfigDocument(const wxString& path, const std::function<bool(ConfigDocument&, bool)>& apply,
                                  const ConfigChangeOptions& options, std::unique_ptr<ConfigDocument>* saved)
{
    auto doc = std::make_unique<ConfigDocument>();
    const ConfigResult r =
        Transact(path, options, [&](const std::string& bytes, bool exists, std::string* after, ConfigFault* fault) {
            doc->Parse(bytes, RuleOf(options.kind));
            if (!doc->Faithful()) {
                *fault = doc->Fault();
                return ConfigStatus::Faulty;
            }
            if (!apply(*doc, exists))
                return ConfigStatus::Abandoned;
            // A file nothing was changed in keeps its bytes (a byte-order
            // mark, a last line without its end); a new one is written.
            *after = doc->Changed() ? doc->Text() : exists ? bytes : doc->Text();
            return ConfigStatus::Ok;
        });
    if (r.ok() && saved)
        *saved = std::move(doc);
    return r;
}

namespace {

bool Digits(const wxString& s, size_t from)
{
    if (from >= s.length())
        return false;
    for (size_t i = from; i < s.length(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// True when `s` from `from` on begins with `prefix`, ignoring letter case.
bool StartsNoCase(const wxString& s, size_t from, const wxString& prefix)
{
    if (from > s.length() || s.length() - from < prefix.length())
        return false;
    return s.compare(from, prefix.length(), prefix) == 0 || s.Mid(from, prefix.length()).CmpNoCase(prefix) == 0;
}

// `name` as spelled among `names`, ignoring letter case; empty when absent.
wxString Among(const wxString& name, const std::vector<wxString>& names)
{
    for (const wxString& n : names)
        if (name.length() == n.length() && name.CmpNoCase(n) == 0)
            return n;
    return wxString();
}

// "Key12" for "kEY12" with the prefix "Key"; empty for other names.
wxString Numbered(const wxString& name, const wxString& prefix)
{
    if (StartsNoCase(name, 0, prefix) && Digits(name, prefix.length()))
        return prefix + name.Mid(prefix.length());
    return wxString();
}

enum class GroupKind { Other, Root, General, Keys, Vaults, Key, Vault };

GroupKind KindOf(const wxString& group)
{
    static const wxString general(kGeneralGroup), keys(kKeyManagerGroup), vaults(kVaultManagerGroup);
    static const wxString key(kKeyGroupPrefix), vault("Vault");
    if (group.empty())
        return GroupKind::Root;
    if (group.length() == general.length() && group.CmpNoCase(general) == 0)
        return GroupKind::General;
    for (const auto& parent : {std::make_pair(&keys, &key), std::make_pair(&vaults, &vault)}) {
        if (!StartsNoCase(group, 0, *parent.first))
            continue;
        if (group.length() == parent.first->length())
            return parent.first == &keys ? GroupKind::Keys : GroupKind::Vaults;
        if (group[parent.first->length()] == '/' && StartsNoCase(group, parent.first->length() + 1, *parent.second)
            && Digits(group, parent.first->length() + 1 + parent.second->length()))
            return parent.first == &keys ? GroupKind::Key : GroupKind::Vault;
    }
    return GroupKind::Other;
}

} // namespace

wxString KeychainSpelling(const wxString& group, const wxString& name, bool isGroup)
{
    static const std::vector<wxString> topGroups{kGeneralGroup + 1, kKeyManagerGroup + 1, kVaultManagerGroup + 1};
    static const std::vector<wxString> generalEntries{"sizeX", "sizeY", "posX", "posY", "vaultDir", "siteHost"};
    static const std::vector<wxString> keysEntries{"numKeys"};
    static const std::vector<wxString> vaultsEntries{"numVaults", "curVault"};
    static const std::vector<wxString> keyEntries{kKeyTypeEntry, kKeyNameEntry, kKeyPasswordEntry};
    static const std::vector<wxString> vaultEntries{"path", "name"};
    const GroupKind kind = KindOf(group);
    if (isGroup) {
        switch (kind) {
        case GroupKind::Root: return Among(name, topGroups);
        case GroupKind::Keys: return Numbered(name, kKeyGroupPrefix);
        case GroupKind::Vaults: return Numbered(name, "Vault");
        default: return wxString();
        }
    }
    switch (kind) {
    case GroupKind::General: return Among(name, generalEntries);
    case GroupKind::Keys: return Among(name, keysEntries);
    case GroupKind::Vaults: return Among(name, vaultsEntries);
    case GroupKind::Key: return Among(name, keyEntries);
    case GroupKind::Vault: return Among(name, vaultEntries);
    default: return wxString();
    }
}

} // namespace fx
