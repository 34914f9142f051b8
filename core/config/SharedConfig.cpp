// SPDX-License-Identifier: Apache-2.0
#include "core/config/SharedConfig.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <wx/translation.h>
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

// Reads shared configuration files within fixed limits and changes them under a lock on their
// folder. Both change functions hand Transact a callback that turns the old bytes into new ones;
// Transact resolves the path, locks, reads, runs the callback and replaces the file. Plain reads
// use the same path and byte readers but take no lock, which works because a change puts a whole
// new file in place instead of writing into the old one. The name tables at the end give the
// parser the program's own spelling of keychain names.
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
    // The last name stays unresolved, so that the open in ReadBytes meets the link itself. A root
    // folder is emptied first: "/" + "/" + "a" would give "//a".
    return (folder == "/" ? wxString() : folder) + "/" + BaseName(absolute);
}

// What a file was when it was read: a transaction puts its new file in
// place only while the file is still the one it read.
struct Seen {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    struct timespec ctime {};
};

Seen SeenOf(const struct stat& st)
{
    Seen s;
    s.present = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Same(const Seen& a, const Seen& b)
{
    if (a.present != b.present)
        return false;
    return !a.present
           || (a.dev == b.dev && a.ino == b.ino && a.size == b.size && SameTime(a.mtime, b.mtime)
               && SameTime(a.ctime, b.ctime));
}

// The entry at `path` now, as the reader opens it (an index's link is not followed).
Seen Look(const std::string& path, ConfigKind kind)
{
    struct stat st;
    const int rc = kind == ConfigKind::Index ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    return rc == 0 ? SeenOf(st) : Seen();
}

// The size each file had when this process last read or wrote it, by its
// real path: a file that has shrunk to nothing since was emptied by a
// program that rewrites it in place, and is not read as empty.
std::mutex gSizesLock;
std::unordered_map<std::string, uint64_t> gSizes;

void Remember(const std::string& path, uint64_t size)
{
    const std::lock_guard<std::mutex> hold(gSizesLock);
    gSizes[path] = size;
}

uint64_t Remembered(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(gSizesLock);
    const auto it = gSizes.find(path);
    return it == gSizes.end() ? 0 : it->second;
}

bool WithinLineLimit(const std::string& bytes, ConfigKind kind)
{
    return static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n')) < ConfigLineLimit(kind);
}

// Reads the regular file at `path` (`exists` tells whether it was there),
// without waiting on a pipe and never more than the kind's limit; `seen`,
// when given, receives what the file was.
ConfigStatus ReadBytes(const std::string& path, ConfigKind kind, std::string* bytes, bool* exists, int* err,
                       Seen* seen = nullptr)
{
    *err = 0;
    *exists = false;
    if (seen)
        *seen = Seen();
    const int noFollow = kind == ConfigKind::Index ? O_NOFOLLOW : 0;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return ConfigStatus::Ok;
        // An index that is a symbolic link is not read: the next change replaces it.
        if (noFollow && errno == ELOOP) {
            if (seen)
                *seen = Look(path, kind);
            return ConfigStatus::Ok;
        }
        *err = errno;
        return ConfigStatus::ReadFailed;
    }
    *exists = true;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        *err = errno;
        return ConfigStatus::ReadFailed;
    }
    if (seen)
        *seen = SeenOf(st);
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
    if (!WithinLineLimit(*bytes, kind))
        return ConfigStatus::TooLarge;
    Remember(path, bytes->size());
    return ConfigStatus::Ok;
}

// Takes an exclusive lock on a folder, waiting up to `waitMs`.
bool LockFolder(const std::string& folder, int waitMs, Fd& lock, int* err)
{
    // The lock belongs to this open descriptor, and O_CLOEXEC keeps a started program from
    // inheriting it. A second open in the same process conflicts with it too: an `apply` that
    // starts another transaction in the same folder waits out its time and gets Busy.
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        *err = errno;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // flock has no time limit of its own, so it is tried every 10 ms. The first try comes before
    // the deadline is looked at, so a wait of 0 still takes a free lock.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *err = errno;
            return false;
        }
        // EWOULDBLOCK is how Transact tells a lock held too long (Busy) from a real failure.
        if (std::chrono::steady_clock::now() >= deadline) {
            *err = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // From here the caller's descriptor holds the lock; it must stay open until the new file is in
    // place.
    lock = std::move(fd);
    return true;
}

ConfigResult Result(ConfigStatus status, const wxString& path, ConfigKind kind, int err = 0,
                    const ConfigFault& fault = ConfigFault(), ConfigRefusal refusal = ConfigRefusal::None)
{
    ConfigResult r;
    r.status = status;
    r.path = path;
    r.err = err;
    r.fault = fault;
    r.badLine = fault.line;
    r.kind = kind;
    r.refusal = refusal;
    return r;
}

// How often a transaction reads the file again when another program changed
// it between the reading and the new file's rename, before it gives up.
constexpr int kAttempts = 5;
// How long a file found empty is watched for the text a program that
// rewrites it in place (an editor, "cat >") is about to write.
constexpr int kEmptyWaitMs = 500;
constexpr int kEmptyStepMs = 20;
// Up to this size a file that looks unchanged is also compared byte by byte.
constexpr off_t kCompareBytes = 1024 * 1024;

// True when the file at `file` is still what the transaction read: the same
// entry (device, inode), size, times and, for a small file, bytes.
bool Unchanged(const std::string& file, ConfigKind kind, const Seen& seen, const std::string& before)
{
    if (!Same(Look(file, kind), seen))
        return false;
    if (!seen.present || seen.size > kCompareBytes)
        return true;
    std::string now;
    bool exists = false;
    int err = 0;
    Seen again;
    return ReadBytes(file, kind, &now, &exists, &err, &again) == ConfigStatus::Ok && Same(again, seen)
           && now == before;
}

// Watches a file found empty for a while: true when text arrived (read it
// again), false when it stayed empty.
bool FillsSoon(const std::string& file, ConfigKind kind, const Seen& seen)
{
    for (int waited = 0; waited < kEmptyWaitMs; waited += kEmptyStepMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyStepMs));
        const Seen now = Look(file, kind);
        if (!Same(now, seen))
            return true;
    }
    return false;
}

// The transaction: `apply` gets the file's bytes under the lock and sets
// the new ones; it returns the status to end with (Ok to write).
//
// Programs that do not take the lock (an editor, a sync service) may change
// the file at any moment.  The new file is put in place only while the file
// is still the one read; otherwise it is read again and the change applied
// anew, a few times before the transaction gives up.  A file found empty is
// watched for a moment (a program that rewrites a file in place empties it
// first); one that held text when this process last read it and stays
// empty is not written over.  A narrow window is left between the last look
// and the rename, which the system offers no way to close.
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

    const uint64_t known = Remembered(file);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string before;
        bool exists = false;
        Seen seen;
        const ConfigStatus read = ReadBytes(file, options.kind, &before, &exists, &err, &seen);
        if (read != ConfigStatus::Ok)
            return Result(read, real, options.kind, err);
        if (!exists && !options.mayCreate)
            return Result(ConfigStatus::Vanished, real, options.kind);
        if (exists && before.empty() && seen.present) {
            if (FillsSoon(file, options.kind, seen))
                continue;
            // Emptied since it was last read here: never the base of a write.
            if (known > 0)
                return Result(ConfigStatus::Busy, real, options.kind, 0, ConfigFault(), ConfigRefusal::Emptied);
        }

        std::string after;
        ConfigFault fault;
        const ConfigStatus applied = apply(before, exists, &after, &fault);
        if (applied != ConfigStatus::Ok)
            return Result(applied, real, options.kind, 0, fault);
        if (exists && after == before)
            return Result(ConfigStatus::Ok, real, options.kind);
        // A file the reader would refuse is never written: every key in it
        // would be out of reach.
        if (after.size() > ConfigSizeLimit(options.kind) || !WithinLineLimit(after, options.kind))
            return Result(ConfigStatus::TooLarge, real, options.kind, 0, ConfigFault(), ConfigRefusal::WouldBeTooLarge);

        // The new text as an unseen owner-only file, flushed to disk.
        AtomicOutput out;
        if (!out.Create(real, &err)
            || !WriteFull(out.fd(), reinterpret_cast<const unsigned char*>(after.data()), after.size(), &err)
            || !out.Sync(&err))
            return Result(ConfigStatus::WriteFailed, real, options.kind, err);
        if (!Unchanged(file, options.kind, seen, before))
            continue;  // changed by another program meanwhile: read it again
        if (!out.Place(&err))
            return Result(ConfigStatus::WriteFailed, real, options.kind, err);
        Remember(file, after.size());
        // The new name is on disk only once the folder is.
        ::fsync(lock.get());
        return Result(ConfigStatus::Ok, real, options.kind);
    }
    return Result(ConfigStatus::Busy, real, options.kind, 0, ConfigFault(), ConfigRefusal::KeptChanging);
}

} // namespace

uint64_t ConfigSizeLimit(ConfigKind kind)
{
    return kind == ConfigKind::Index ? 64 * kMiB : 16 * kMiB;
}

// For a keychain 16 MiB / 32 gives 524288. ReadBytes counts line ends and refuses a file with that
// many, so 524287 line ends and a last line without one still pass.
uint64_t ConfigLineLimit(ConfigKind kind)
{
    // 32 bytes a line on average: far more than any keychain or index holds.
    return ConfigSizeLimit(kind) / 32;
}

std::unique_ptr<wxFileConfig> ParseConfig(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The stream reads straight from `utf8` without a copy, so the buffer has to outlive it. The
    // configuration is filled in its constructor and needs neither afterwards.
    wxMemoryInputStream in(utf8.data(), utf8.length());
    // Built from a stream and not from a file name, the configuration has no file to save itself
    // to.
    return std::make_unique<wxFileConfig>(in, wxConvUTF8);
}

// The toolkit renders the text in its own way, so the result may differ from the text that was
// parsed even when no entry changed; ChangeConfigFile allows for that.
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

wxString ConfigProblem(const ConfigResult& r)
{
    switch (r.status) {
    case ConfigStatus::Ok:
    case ConfigStatus::Abandoned:
        return FaultText(r.fault);  // read, but only read
    case ConfigStatus::Busy:
        if (r.refusal == ConfigRefusal::Emptied)
            return _("was emptied since it was read: another program may be writing it");
        if (r.refusal == ConfigRefusal::KeptChanging)
            return wxString::Format(_("changed each time it was about to be saved (%d times): another program is "
                                      "changing it"),
                                    kAttempts);
        return _("is busy: another program is changing it");
    case ConfigStatus::Vanished:
        return _("is no longer there");
    case ConfigStatus::Faulty:
        return FaultText(r.fault);
    case ConfigStatus::NotRegular:
        return _("is not a regular file");
    case ConfigStatus::TooLarge:
        if (r.refusal == ConfigRefusal::WouldBeTooLarge)
            return wxString::Format(_("would be larger than %d MiB or %d lines with this change"),
                                    static_cast<int>(ConfigSizeLimit(r.kind) / kMiB),
                                    static_cast<int>(ConfigLineLimit(r.kind)));
        return wxString::Format(_("is larger than %d MiB or %d lines"),
                                static_cast<int>(ConfigSizeLimit(r.kind) / kMiB),
                                static_cast<int>(ConfigLineLimit(r.kind)));
    case ConfigStatus::ReadFailed:
        return wxString::Format(_("could not be read (%s)"), SysText(r.err));
    case ConfigStatus::WriteFailed:
        return wxString::Format(_("could not be saved (%s)"), SysText(r.err));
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
        // Leaves the caller an empty document, so that nothing in it can be taken for the content
        // of a file that was not read.
        document->Parse(std::string());
        return Result(read, real, kind, err);
    }
    document->Parse(bytes, RuleOf(kind));
    // A fault does not change the status: the result is Ok and carries the fault, and callers that
    // care must look at it.
    ConfigResult r = Result(ConfigStatus::Ok, real, kind, 0, document->Fault());
    return r;
}

namespace {

// Reads the file and hands its bytes to `scan`; no document is kept.
ConfigResult ScanFile(const wxString& path, ConfigKind kind, const std::function<void(const std::string&)>& scan)
{
    const wxString real = FileOf(path, kind);
    std::string bytes;
    bool exists = false;
    int err = 0;
    const ConfigStatus read = ReadBytes(OsPath(real), kind, &bytes, &exists, &err);
    if (read == ConfigStatus::Ok)
        scan(bytes);
    return Result(read, real, kind, read == ConfigStatus::Ok ? 0 : err);
}

} // namespace

ConfigResult ScanConfigEntries(const wxString& path, ConfigKind kind, const wxString& group,
                               const ConfigDocument::EntryVisitor& visit)
{
    return ScanFile(path, kind,
                    [&](const std::string& bytes) { ConfigDocument::ScanEntries(bytes, RuleOf(kind), group, visit); });
}

ConfigResult ScanConfigTreeEntries(const wxString& path, ConfigKind kind, const wxString& group,
                                   const ConfigTreeVisitor& visit)
{
    return ScanFile(path, kind, [&](const std::string& bytes) { ScanConfigTree(bytes, group, visit); });
}

ConfigResult ReadConfigFile(const wxString& path, ConfigSnapshot* snapshot, ConfigKind kind)
{
    snapshot->document = std::make_unique<ConfigDocument>();
    const ConfigResult r = ReadConfigDocument(path, snapshot->document.get(), &snapshot->exists, kind);
    snapshot->fault = r.fault;
    snapshot->badLine = r.badLine;
    // `config` is not set on this way out and is null in a new snapshot, so callers must test ok()
    // before using it.
    if (!r.ok())
        return r;
    // The toolkit reads the file itself when the reader found nothing it
    // would take otherwise, else the reader's view of it.
    const ConfigDocument& doc = *snapshot->document;
    const std::string text = doc.Faithful() ? doc.Text() : doc.CleanText();
    // Silences the toolkit's log messages about the text for the rest of this scope.
    wxLogNull quiet;
    snapshot->config = ParseConfig(wxString::FromUTF8(text.data(), text.size()));
    return r;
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
            // A first line that begins with a byte-order mark keeps it (see
            // ConfigDocument::FileBytes).
            *after = doc->Changed() ? doc->FileBytes() : exists ? bytes : doc->FileBytes();
            return ConfigStatus::Ok;
        });
    if (r.ok() && saved)
        *saved = std::move(doc);
    return r;
}

namespace {

bool Digits(const wxString& s, size_t from)
{
    // At least one digit is required: "Key" alone is not a numbered name.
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
    // `from` is tested first because the lengths are unsigned: the subtraction would wrap to a
    // huge number.
    if (from > s.length() || s.length() - from < prefix.length())
        return false;
    // The exact comparison comes first, since it needs no copy of the part as Mid does.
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

// Keys and Vaults are the groups that hold the numbered ones; Key and Vault are a single numbered
// group, such as "/KeyManager/Key3".
enum class GroupKind { Other, Root, General, Keys, Vaults, Key, Vault };

// Sorts a group path without regard to letter case. For "/keymanager/KEY12" the parent takes 11
// characters, position 11 is the slash, "Key" matches from 12 and the digits start at 15, so the
// kind is Key. "/KeyManager/Key12/x" is Other, as the rest is not all digits.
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
        // Has to come before the test below, which looks at the character after the parent's name.
        if (group.length() == parent.first->length())
            return parent.first == &keys ? GroupKind::Keys : GroupKind::Vaults;
        if (group[parent.first->length()] == '/' && StartsNoCase(group, parent.first->length() + 1, *parent.second)
            && Digits(group, parent.first->length() + 1 + parent.second->length()))
            return parent.first == &keys ? GroupKind::Key : GroupKind::Vault;
    }
    return GroupKind::Other;
}

} // namespace

// Answers with the program's spelling of `name` below `group`, whatever its case; empty means that
// the name is not in the tables for that group. The group is classified first, and the kind then
// picks the table.
wxString KeychainSpelling(const wxString& group, const wxString& name, bool isGroup)
{
    // The + 1 skips the leading slash: "/General" becomes "General".
    static const std::vector<wxString> topGroups{kGeneralGroup + 1, kKeyManagerGroup + 1, kVaultManagerGroup + 1};
    // These tables repeat the entry names in KeychainKeys.h, so a name added there must be added
    // here as well, or its spelling is not known.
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
        // Below General, a single key or a single vault no group name is known.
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
