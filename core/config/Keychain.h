// The keychain file: where it lives, how it is opened, read and saved.
#pragma once

#include <memory>
#include <wx/fileconf.h>
#include <wx/string.h>

namespace fx {

// A file configuration with the settings every configuration file of the
// program uses (no application or vendor name, local file only, automatic text
// conversion).  Files it writes are owner-only.  When `createFolder` is set,
// saving creates the missing parent folder (owner-only) first.
class ConfigFile : public wxFileConfig {
public:
    ConfigFile(const wxString& path, bool createFolder);
    ~ConfigFile() override;

    // Writes pending changes now.  Returns false when the file could not be written.
    bool Save();
    const wxString& Path() const { return path_; }

private:
    wxString path_;
    bool createFolder_;
};

std::unique_ptr<ConfigFile> OpenConfigFile(const wxString& path, bool createFolder = false);

// Paths of the two keychain locations and the default Dropbox folder.
wxString ProgramFolderKeychainPath();   // working directory + "/Ferrox.conf"
wxString UserKeychainPath();            // home + "/Library/Application Support/Ferrox.conf"
wxString DropboxFolder();               // home + "/Dropbox"

// Applies the location rule, opens the keychain and installs it as the
// toolkit's current configuration.  Returns true when the program-folder file
// was chosen.
bool OpenKeychain();

// The installed keychain (null before OpenKeychain).
ConfigFile* Keychain();

// Saves the keychain now; called after every change of keys or vaults.
bool SaveKeychain();

// Replaces the installed keychain by a new object on `path` (the old one is
// destroyed first, which saves it).
void InstallKeychain(const wxString& path);

// Reads a string without environment-variable expansion (key names and
// passwords must come back exactly as stored).
wxString ReadVerbatim(wxConfigBase* cfg, const wxString& key, const wxString& def);

// Move Keychain: destroys the installed object (saving it), moves the per-user
// file to the program folder without overwriting, and installs the object on
// the file that is to be used from now on.
enum class MoveResult {
    Moved,              // the file was moved; the program-folder file is in use
    DestinationExisted, // a keychain already lay in the program folder; it is in use
    Failed,             // nothing moved and nothing at the destination: the old file stays in use
};
MoveResult MoveKeychain(wxString* reason);

} // namespace fx
