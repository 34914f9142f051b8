#include "core/config/Keychain.h"

#include <sys/stat.h>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "core/io/Paths.h"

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

ConfigFile* Keychain()
{
    return dynamic_cast<ConfigFile*>(wxConfigBase::Get(false));
}

void InstallKeychain(const wxString& path)
{
    // The toolkit owns the current configuration and deletes it at exit.
    delete wxConfigBase::Set(nullptr);
    wxConfigBase::Set(new ConfigFile(path, true));
}

bool OpenKeychain()
{
    wxConfigBase::DontCreateOnDemand();
    const wxString local = ProgramFolderKeychainPath();
    const bool moved = wxFileName::FileExists(local);  // a directory of that name does not count
    InstallKeychain(moved ? local : UserKeychainPath());
    return moved;
}

bool SaveKeychain()
{
    ConfigFile* cfg = Keychain();
    return cfg && cfg->Save();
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

MoveResult MoveKeychain(wxString* reason)
{
    const wxString source = UserKeychainPath();
    const wxString destination = ProgramFolderKeychainPath();

    // Destroying the object writes every pending change to the source file.
    delete wxConfigBase::Set(nullptr);

    if (wxFileName::FileExists(destination)) {
        wxRenameFile(source, destination, false);  // refused; the toolkit logs why
        wxConfigBase::Set(new ConfigFile(destination, true));
        return MoveResult::DestinationExisted;
    }
    if (wxRenameFile(source, destination, false) && wxFileName::FileExists(destination)) {
        ::chmod(destination.fn_str(), S_IRUSR | S_IWUSR);
        wxConfigBase::Set(new ConfigFile(destination, true));
        return MoveResult::Moved;
    }
    if (reason)
        *reason = wxSysErrorMsgStr();
    // Nothing reached the program folder: keep using the file that did not move.
    wxConfigBase::Set(new ConfigFile(source, true));
    return MoveResult::Failed;
}

} // namespace fx
