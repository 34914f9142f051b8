// SPDX-License-Identifier: Apache-2.0
// The window's commands on the keychain's keys: creating, editing, deleting,
// exporting and importing them.  Each runs the core's rules and keychain
// transactions (core/keys/KeyStore.h) on the keys the key list shows and
// tells their outcomes, in the core's words (core/keys/KeyMessages.h,
// core/vault/Outcome.h), as message boxes.  Every change is written to the
// keychain and saved at once.  The key list only shows the keys and forwards
// the user's gestures here.
//
// The window does one thing at a time: each command below begins an
// Activity (gui/Activity.h) and does nothing while another runs.
#pragma once

#include <optional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "core/keys/KeyRecord.h"

class ferKey;
class ferList;

namespace fx {
struct KeyMessage;
}

class KeyCommands {
public:
    // The commands on the keys `keys` shows (its store follows the keychain
    // in use); `files` tells how many of the open vault's files a change of
    // a key concerns.  Both outlive the commands.
    KeyCommands(ferKey& keys, const ferList& files);

    // Create Key: the key dialog until the key is made or the user cancels;
    // a created key becomes the selected one.
    void CreateKey();
    // Edit Key (a double-click or Enter on a key): the selected key, its new
    // password or type; a change of its cipher key is asked for first.
    void EditSelected();
    // Deletes the selected key once the user said Yes.
    void DeleteSelected();
    // Writes the selected key into a key file the user picks.
    void ExportSelected();
    // Key files dropped on the key list: every file is read, in the order
    // given, and its keys whose names are not taken are added; the first
    // added becomes the selected key.  What was not taken (a file that could
    // not be read or holds no key, a refused name, records that are no key)
    // is said in one box at the end.  True when any was added; false too
    // when the drop was not taken (another command runs).
    bool Import(const wxArrayString& paths);

    // True, once "The keychain is locked." is said, when the keychain is
    // protected and locked in this process: for every command that needs a
    // key's secret (a key change or export here; adding, decrypting and
    // checking files in the window).
    [[nodiscard]] bool RefuseWhileLocked();

private:
    // Imports one key file: the names added go to `added`, what was not
    // taken to `problems`.
    void ImportFile(const wxString& path, std::vector<wxString>& added, std::vector<fx::KeyMessage>& problems);
    // The selected key as the keychain holds it now (read again first);
    // none when no key is selected.
    std::optional<fx::KeyRecord> SelectedKey();
    // Files in the open vault that fit the key; -1 when no vault is open.
    int FilesInVault(const wxString& name) const;
    // A message box with the message, when there is one.
    void Show(const fx::KeyMessage& message);

    ferKey& keys_;
    const ferList& files_;
};
