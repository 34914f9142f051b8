// SPDX-License-Identifier: Apache-2.0
// The keychain file: where it lives, how it is opened, read and saved.
#pragma once

#include <functional>
#include <memory>
#include <wx/fileconf.h>
#include <wx/string.h>

#include "core/config/KeychainMessages.h"
#include "core/config/SharedConfig.h"

namespace fx {

// Paths of the two keychain locations and the default Dropbox folder.
wxString ProgramFolderKeychainPath();   // working directory + "/Ferrox.conf"
wxString UserKeychainPath();            // home + "/Library/Application Support/Ferrox.conf"
wxString DropboxFolder();               // home + "/Dropbox"

// How Move Keychain ended.
enum class MoveResult {
    Moved,              // the program-folder file is in use
    DestinationExisted, // another keychain lies in the program folder: nothing moved, nothing mixed
    Failed,             // nothing moved: the per-user file stays in use
    SystemFolder,       // the program folder is the system's or others': nothing tried
};

// Why the program folder `folder` must not hold a keychain, or empty when it
// may: it belongs to the system (under /usr or /opt, where packages install
// programs for every user), to another user, or others may write in it.  A
// keychain there would lock others out of their own or hand them its keys.
wxString SystemFolderProblem(const wxString& folder);

// The keychain the window uses: which file, whether it existed when last
// read, and the configuration read from it, installed as the toolkit's
// current configuration.  The application object owns the one instance;
// everything else is handed it.
class InstalledKeychain {
public:
    // Applies the location rule, reads the keychain and installs it as the
    // toolkit's current configuration.  Returns true when the program-folder
    // file was chosen.  A program-folder file that cannot be used (not
    // readable, not a regular file, damaged) gives way to the per-user one;
    // StartNotice then says which file it was and why.
    bool Open();

    // What the last Open has to tell the user once (empty: nothing).
    const KeyMessage& StartNotice() const { return notice_; }

    // The keychain file in use (empty before Open).  Every change of it is
    // a transaction on this path (ChangeConfigDocument).
    wxString Path() const { return path_; }

    // The installed configuration: the keychain as last read, for reading
    // "/General" and "/VaultManager".  It never writes itself (not even when
    // the toolkit deletes it at exit); null before Open.
    wxFileConfig* Config() const;

    // Re-reads the installed configuration from the file.  A keychain chosen
    // by the location rule follows it: when a program-folder file has
    // appeared (Move Keychain in another window), that file is the keychain
    // from now on.
    void Reload();

    // Whether the keychain in use is the program-folder file.
    bool InProgramFolder() const;

    // The keychain file changes are made to: the one in use, or the per-user
    // file before one was opened.
    wxString InUse() const;

    // Applies one change to the keychain file as it is on disk now, as a
    // transaction (ChangeConfigDocument: the lines it does not change keep
    // their bytes); the installed configuration is not touched (it is
    // re-read when the window is activated).  A keychain that existed when
    // last read and has vanished is not recreated.
    ConfigResult Change(const std::function<bool(ConfigDocument&)>& apply);

    // Installs the keychain at `path` (read now) as the current configuration.
    void Install(const wxString& path);

    // Move Keychain: moves the per-user file to the program folder, never
    // over an existing file, under the keychain folder's lock, and installs
    // the moved file.  A folder SystemFolderProblem refuses is not touched.
    MoveResult Move(wxString* reason);

private:
    wxString path_;         // the keychain in use
    bool existed_ = false;  // whether it was there when last read
    bool byRule_ = false;   // chosen by the location rule (Open), not named by the caller
    KeyMessage notice_;     // Open's word about a program-folder file it passed over
};

// How a change treats a keychain file that `existed` when last read: one
// that was there and is gone is not made anew by one change; one that never
// was is made, folder and all.
inline ConfigChangeOptions KeychainChangeOptions(bool existed)
{
    ConfigChangeOptions options;
    options.mayCreate = !existed;
    options.createFolder = !existed;
    return options;
}

// Reads a string without environment-variable expansion (key names and
// passwords must come back exactly as stored).
wxString ReadVerbatim(wxConfigBase* cfg, const wxString& key, const wxString& def);

// The "Could Not Move Keychain" text for a move that did not happen.
wxString MoveRefusal(MoveResult result, const wxString& folder, const wxString& reason);

// The keychain ferroxctl uses: `given` (--keychain) when not empty, else the
// program folder's file when there is one that can be used, else the
// per-user file (and `notice`, when given, says which program-folder file
// was passed over and why).  The program folder comes from the executable
// `exe`: its own folder when theFerrox.app lies there, else the install
// folder relative to it.
wxString CommandLineKeychainPath(const wxString& given, const wxString& exe, wxString* notice = nullptr);
wxString ProgramFolderOf(const wxString& exe);
// The running executable (/proc/self/exe).
wxString SelfExecutable();

} // namespace fx
