// SPDX-License-Identifier: Apache-2.0
#include "core/config/Keychain.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/filename.h>
#include <wx/translation.h>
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

namespace {

// Whether the program-folder keychain at `path` is one to use: a regular
// file that reads without a fault.  One that is there and cannot be used
// leaves in `why` what was wrong with it; nothing there, or a directory of
// that name (never a keychain), leaves `why` empty.
bool UsableProgramKeychain(const wxString& path, ConfigResult* why)
{
    *why = ConfigResult();
    if (IsDirectory(path))
        return false;
    ConfigDocument document;
    bool exists = false;
    const ConfigResult r = ReadConfigDocument(path, &document, &exists);
    if (r.ok() && !exists)
        return false;
    if (r.ok() && !r.fault.any())
        return true;
    *why = r;
    return false;
}

wxString OwnerName(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return wxString::FromUTF8(found->pw_name);
    return wxString::Format(_("user %lu"), static_cast<unsigned long>(uid));
}

bool Under(const wxString& path, const char* folder)
{
    return path == folder || path.StartsWith(wxString(folder) + "/");
}

} // namespace

wxString SystemFolderProblem(const wxString& folder)
{
    // Judged by the folder itself, not by a link to it (/lib is /usr/lib).
    const wxString real = RealPath(Absolute(folder));
    if (Under(real, "/usr") || Under(real, "/opt"))
        return SystemFolderReason();
    struct stat st {};
    if (::stat(OsPath(real).c_str(), &st) != 0)
        return UnknownFolderReason(errno);
    if (st.st_uid != ::geteuid())
        return OthersFolderReason(OwnerName(st.st_uid));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return SharedFolderReason();
    return wxString();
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
        ConfigResult unused;
        if (path_ != local && UsableProgramKeychain(local, &unused))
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
    ConfigResult why;
    const bool moved = UsableProgramKeychain(local, &why);
    Install(moved ? local : UserKeychainPath());
    byRule_ = true;
    // A file that cannot be used is never a reason to go without the user's
    // own keychain: that one is used, and the user is told once.
    notice_ = why.path.empty() ? KeyMessage() : SkippedKeychainMessage(why, path_);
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

ConfigResult InstalledKeychain::Change(const std::function<bool(ConfigDocument&)>& apply)
{
    const ConfigResult r = ChangeConfigDocument(
        InUse(), [&](ConfigDocument& doc, bool) { return apply(doc); }, KeychainChangeOptions(existed_));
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

    const wxString problem = SystemFolderProblem(ParentDir(destination));
    if (!problem.empty()) {
        if (reason)
            *reason = problem;
        return MoveResult::SystemFolder;
    }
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
    const ConfigResult r = ChangeConfigDocument(
        source,
        [&](ConfigDocument&, bool) {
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
        return wxString::Format(_("A keychain is already there: %s. Nothing was moved; the keychain stays where it "
                                  "was."),
                                folder + "/Ferrox.conf");
    if (result == MoveResult::Failed)
        return wxString::Format(_("The keychain could not be moved to %s. It stays where it was."), folder)
               + (reason.empty() ? wxString() : "\n" + reason);
    if (result == MoveResult::SystemFolder)
        return wxString::Format(_("The keychain cannot be moved to %s: %s. It stays where it was."), folder, reason);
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

wxString CommandLineKeychainPath(const wxString& given, const wxString& exe, wxString* notice)
{
    if (!given.empty())
        return Absolute(given);
    if (!exe.empty()) {
        const wxString local = ProgramFolderOf(exe) + "/Ferrox.conf";
        ConfigResult why;
        if (UsableProgramKeychain(local, &why))
            return local;
        if (notice && !why.path.empty())
            *notice = SkippedKeychainMessage(why, UserKeychainPath()).text;
    }
    return UserKeychainPath();
}

} // namespace fx
