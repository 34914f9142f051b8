// SPDX-License-Identifier: Apache-2.0
#include "core/config/Keychain.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "core/config/KeychainKeys.h"
#include "core/config/KeychainMessages.h"
#include "core/config/SharedConfig.h"
#include "core/io/File.h"
#include "core/io/Paths.h"

namespace fx {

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

wxFileConfig* InstalledKeychain::Config() const
{
    return path_.empty() ? nullptr : dynamic_cast<wxFileConfig*>(wxConfigBase::Get(false));
}

void InstalledKeychain::Reload()
{
    // The location rule, applied afresh: another window of this program
    // folder may have moved the keychain here since it was last read.  The
    // per-user path is not kept, for a new file there (ferroxctl
    // --keychain writes one) is not the keychain this window was using.
    if (byRule_) {
        const wxString local = Absolute(ProgramFolderKeychainPath());
        if (path_ != local && IsRegularFile(local))
            path_ = local;
    }
    ConfigSnapshot snapshot;
    if (!ReadConfigFile(path_, &snapshot).ok() || !snapshot.config)
        snapshot.config = ParseConfig(wxString());
    existed_ = snapshot.exists;
    // Made from text, the object has no file of its own: it never saves.
    delete wxConfigBase::Set(snapshot.config.release());
}

void InstalledKeychain::Install(const wxString& path)
{
    path_ = Absolute(path);
    byRule_ = false;
    Reload();
}

bool InstalledKeychain::Open()
{
    wxConfigBase::DontCreateOnDemand();
    const wxString local = ProgramFolderKeychainPath();
    const bool moved = wxFileName::FileExists(local);  // a directory of that name does not count
    Install(moved ? local : UserKeychainPath());
    byRule_ = true;
    return moved;
}

bool InstalledKeychain::InProgramFolder() const
{
    return !path_.empty() && path_ == Absolute(ProgramFolderKeychainPath());
}

wxString InstalledKeychain::InUse() const
{
    return path_.empty() ? UserKeychainPath() : path_;
}

ConfigResult InstalledKeychain::Change(const std::function<bool(wxFileConfig&)>& apply)
{
    const ConfigResult r = ChangeConfigFile(InUse(), apply, KeychainChangeOptions(existed_));
    if (r.ok())
        existed_ = true;
    return r;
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

MoveResult InstalledKeychain::Move(wxString* reason)
{
    const wxString source = UserKeychainPath();
    const wxString destination = ProgramFolderKeychainPath();

    if (IsRegularFile(destination)) {
        if (SameFile(source, destination)) {
            Install(destination);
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
        Install(destination);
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
