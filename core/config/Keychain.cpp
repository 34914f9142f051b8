#include "core/config/Keychain.h"

#include <cerrno>
#include <climits>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "core/config/KeychainKeys.h"
#include "core/config/SharedConfig.h"
#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/keys/KeyMessages.h"

namespace fx {

namespace {
constexpr long kLocalAndGlobal = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE;
}


ConfigFile::ConfigFile(const wxString& path, bool createFolder)
    : wxFileConfig(wxEmptyString, wxEmptyString, Absolute(path), wxEmptyString, kLocalAndGlobal,
                   wxConvAuto()),
      path_(Absolute(path)),
      createFolder_(createFolder)
{
    // The keychain and key files hold secrets: never readable by others.
    SetUmask(0077);
}

ConfigFile::~ConfigFile()
{
    Save();
}

bool ConfigFile::Save()
{
    struct stat before;
    const bool existed = ::stat(path_.fn_str(), &before) == 0;
    // The folder is made only when there is something to write into it.
    const wxString folder = wxFileName(path_).GetPath();
    bool ok = false;
    if (createFolder_ && !folder.empty() && !wxDirExists(folder)) {
        {
            wxLogNull quiet;
            ok = Flush();  // nothing pending: true without touching the disk
        }
        if (!ok) {
            wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
            ok = Flush();
        }
    } else {
        ok = Flush();
    }
    // A rewritten file keeps the mode of the one it replaced; tighten it.  A
    // file that was not rewritten (nothing pending) is left as it is.
    struct stat after;
    if (ok && ::stat(path_.fn_str(), &after) == 0 && (!existed || after.st_ino != before.st_ino))
        ::chmod(path_.fn_str(), S_IRUSR | S_IWUSR);
    return ok;
}

std::unique_ptr<ConfigFile> OpenConfigFile(const wxString& path, bool createFolder)
{
    return std::make_unique<ConfigFile>(path, createFolder);
}

wxString ProgramFolderKeychainPath()
{
    return wxGetCwd() + "/Ferrox.conf";
}

wxString UserKeychainPath()
{
    return wxGetHomeDir() + "/Library/Application Support/Ferrox.conf";
}

wxString DropboxFolder()
{
    return wxGetHomeDir() + "/Dropbox";
}

namespace {

wxString gPath;        // the keychain in use
bool gExisted = false; // whether it was there when last read
bool gByRule = false;  // chosen by the location rule (OpenKeychain), not named by the caller
std::unique_ptr<wxFileConfig> gBaseline;  // the installed configuration as last read

bool Outside(const wxString& path)
{
    return path != kKeyManagerGroup && !path.StartsWith(wxString(kKeyManagerGroup) + "/");
}

// Every entry outside "/KeyManager" as full path -> stored text.
void Collect(wxFileConfig& cfg, const wxString& group, std::map<wxString, wxString>& entries)
{
    if (!Outside(group))
        return;
    cfg.SetPath(group.empty() ? wxString("/") : group);
    wxString name;
    long cookie = 0;
    std::vector<wxString> groups;
    for (bool more = cfg.GetFirstEntry(name, cookie); more; more = cfg.GetNextEntry(name, cookie)) {
        wxString value;
        cfg.Read(name, &value);
        entries[group + "/" + name] = value;
    }
    for (bool more = cfg.GetFirstGroup(name, cookie); more; more = cfg.GetNextGroup(name, cookie))
        groups.push_back(group + "/" + name);
    for (const wxString& g : groups)
        Collect(cfg, g, entries);
    cfg.SetPath("/");
}

std::map<wxString, wxString> Entries(wxFileConfig& cfg)
{
    const bool expand = cfg.IsExpandingEnvVars();
    cfg.SetExpandEnvVars(false);
    std::map<wxString, wxString> entries;
    Collect(cfg, wxString(), entries);
    cfg.SetExpandEnvVars(expand);
    return entries;
}

} // namespace

wxString KeychainPath()
{
    return gPath;
}

wxFileConfig* Keychain()
{
    return gPath.empty() ? nullptr : dynamic_cast<wxFileConfig*>(wxConfigBase::Get(false));
}

void ReloadKeychain()
{
    // The location rule, applied afresh: another window of this program
    // folder may have moved the keychain here since it was last read.  The
    // per-user path is not kept, for a new file there (ferroxctl
    // --keychain writes one) is not the keychain this window was using.
    if (gByRule) {
        const wxString local = Absolute(ProgramFolderKeychainPath());
        if (gPath != local && IsRegularFile(local))
            gPath = local;
    }
    ConfigSnapshot snapshot;
    if (!ReadConfigFile(gPath, &snapshot).ok() || !snapshot.config)
        snapshot.config = ParseConfig(wxString());
    gExisted = snapshot.exists;
    gBaseline = ParseConfig(ConfigText(*snapshot.config));
    // Made from text, the object has no file of its own: it never saves.
    delete wxConfigBase::Set(snapshot.config.release());
}

void InstallKeychain(const wxString& path)
{
    gPath = Absolute(path);
    gByRule = false;
    ReloadKeychain();
}

bool OpenKeychain()
{
    wxConfigBase::DontCreateOnDemand();
    const wxString local = ProgramFolderKeychainPath();
    const bool moved = wxFileName::FileExists(local);  // a directory of that name does not count
    InstallKeychain(moved ? local : UserKeychainPath());
    gByRule = true;
    return moved;
}

bool KeychainInProgramFolder()
{
    return !gPath.empty() && gPath == Absolute(ProgramFolderKeychainPath());
}

bool SaveKeychain()
{
    wxFileConfig* cfg = Keychain();
    if (!cfg || !gBaseline)
        return false;
    const std::map<wxString, wxString> now = Entries(*cfg);
    const std::map<wxString, wxString> before = Entries(*gBaseline);
    std::map<wxString, wxString> written;
    std::vector<wxString> removed;
    for (const auto& e : now) {
        const auto old = before.find(e.first);
        if (old == before.end() || old->second != e.second)
            written.insert(e);
    }
    for (const auto& e : before)
        if (!now.count(e.first))
            removed.push_back(e.first);
    if (written.empty() && removed.empty())
        return true;

    ConfigChangeOptions options;
    options.mayCreate = !gExisted;
    options.createFolder = !gExisted;
    const ConfigResult r = ChangeConfigFile(
        gPath,
        [&](wxFileConfig& disk) {
            for (const wxString& path : removed)
                disk.DeleteEntry(path, false);
            for (const auto& e : written)
                disk.Write(e.first, e.second);
            return true;
        },
        options);
    if (!r.ok()) {
        wxLogError("%s", KeychainFailure(r).text);
        return false;
    }
    // Callers keep using the object they wrote to: it stays, and what it
    // holds now is the base of the next save.
    gExisted = true;
    gBaseline = ParseConfig(ConfigText(*cfg));
    return true;
}

wxString ReadVerbatim(wxConfigBase* cfg, const wxString& key, const wxString& def)
{
    const bool expand = cfg->IsExpandingEnvVars();
    cfg->SetExpandEnvVars(false);
    wxString value;
    cfg->Read(key, &value, def);
    cfg->SetExpandEnvVars(expand);
    return value;
}

namespace {

// Puts the file `from` at `to`, never over an existing file: a hard link
// (or, across file systems, an exclusive new copy flushed to disk), then
// removes `from`.
bool MoveNoReplace(const std::string& from, const std::string& to, int* err, bool* existed)
{
    *existed = false;
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) {
            *existed = true;
            return false;
        }
        if (errno != EXDEV && errno != EPERM) {
            *err = errno;
            return false;
        }
        Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out.valid())
            *existed = errno == EEXIST;
        if (!in.valid() || !out.valid()) {
            *err = errno;
            return false;
        }
        unsigned char buf[65536];
        for (;;) {
            const size_t n = ReadFull(in.get(), buf, sizeof buf, err);
            if (*err || !WriteFull(out.get(), buf, n, err) || (n < sizeof buf && ::fsync(out.get()) != 0)) {
                if (!*err)
                    *err = errno;
                ::unlink(to.c_str());
                return false;
            }
            if (n < sizeof buf)
                break;
        }
    }
    ::chmod(to.c_str(), S_IRUSR | S_IWUSR);
    ::unlink(from.c_str());
    return true;
}

} // namespace

MoveResult MoveKeychain(wxString* reason)
{
    const wxString source = UserKeychainPath();
    const wxString destination = ProgramFolderKeychainPath();

    if (IsRegularFile(destination)) {
        if (SameFile(source, destination)) {
            InstallKeychain(destination);
            return MoveResult::Moved;
        }
        return MoveResult::DestinationExisted;
    }

    // The move happens under the keychain folder's lock, so that no change
    // by another program lands in the file after it left.
    bool moved = false, existed = false;
    int err = 0;
    ConfigChangeOptions options;
    options.mayCreate = false;
    const ConfigResult r = ChangeConfigFile(
        source,
        [&](wxFileConfig&) {
            moved = MoveNoReplace(OsPath(RealPath(source)), OsPath(destination), &err, &existed);
            return false;  // the file itself is not rewritten
        },
        options);
    if (moved) {
        InstallKeychain(destination);
        return MoveResult::Moved;
    }
    if (existed && IsRegularFile(destination))
        return MoveResult::DestinationExisted;
    if (reason && !existed)
        *reason = err ? SysText(err) : KeychainFailure(r).text;
    return MoveResult::Failed;
}

wxString MoveRefusal(MoveResult result, const wxString& folder, const wxString& reason)
{
    if (result == MoveResult::DestinationExisted)
        return "A keychain is already there: " + folder + "/Ferrox.conf. Nothing was moved; "
               "the keychain stays where it was.";
    if (result == MoveResult::Failed)
        return "The keychain could not be moved to " + folder + ". It stays where it was."
               + (reason.empty() ? wxString() : "\n" + reason);
    return wxString();
}

wxString SelfExecutable()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? wxString::FromUTF8(buf, static_cast<size_t>(n)) : wxString();
}

wxString ProgramFolderOf(const wxString& exe)
{
    const wxString dir = ParentDir(exe);
    if (IsDirectory(dir + "/theFerrox.app"))
        return dir;
    wxFileName installed(dir + "/../" FERROX_INSTALL_FOLDER "/");
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return TrimDir(installed.GetPath());
}

wxString CommandLineKeychainPath(const wxString& given, const wxString& exe)
{
    if (!given.empty())
        return Absolute(given);
    if (!exe.empty()) {
        const wxString local = ProgramFolderOf(exe) + "/Ferrox.conf";
        if (IsRegularFile(local))
            return local;
    }
    return UserKeychainPath();
}

} // namespace fx
