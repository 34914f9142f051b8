// SPDX-License-Identifier: Apache-2.0
// What the program tells the user when the keychain file could not be
// changed, and the caption-and-text pair every message of keys and vaults
// is shown as.
#pragma once

#include <wx/string.h>

namespace fx {

struct ConfigResult;

// A message box's caption and text (ferroxctl prints the text).
struct KeyMessage {
    wxString caption;
    wxString text;
    bool noDefault = false;  // for a question: No is the default answer (else Yes)
    bool empty() const { return caption.empty() && text.empty(); }
};

// A failed transaction on the keychain file (empty for Ok and Abandoned).
KeyMessage KeychainFailure(const ConfigResult& result);

// The program folder's keychain, read as `result` says, could not be used,
// so the per-user keychain `used` is in use instead.
KeyMessage SkippedKeychainMessage(const ConfigResult& result, const wxString& used);

// Why Move Keychain does not put a keychain into a folder of the system or
// of others (the end of "The keychain cannot be moved to <folder>: ...").
wxString SystemFolderReason();
wxString OthersFolderReason(const wxString& owner);
wxString SharedFolderReason();
wxString UnknownFolderReason(int err);

} // namespace fx
