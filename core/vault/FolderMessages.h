// SPDX-License-Identifier: Apache-2.0
// What a walk over a folder and the watch of a vault's folders say: the
// refusals of a folder as a whole, what a walk leaves out and why, and the
// watch's limit.  Paths are shown printable (see PrintablePath in
// FolderTree.h).
#pragma once

#include <cstdint>

#include <wx/string.h>

namespace fx {

// Why a walk refuses a folder before it reads anything.
enum class FolderRefusal {
    None,
    Unreadable,     // the folder cannot be opened: the system's reason
    BadName,        // its own name is not UTF-8
    IsVault,        // it is a vault's folder (the one encrypted into, or a registered one)
    InsideVault,    // it is inside a vault's folder
    HoldsVault,     // it holds a vault's folder
};

// Why an entry below the folder is left out.
enum class TreeSkip {
    Link,       // a symbolic link (never followed)
    Device,     // a character or block device
    Fifo,       // a named pipe
    Socket,
    Other,      // anything else that is no file and no folder
    BadName,    // a name that is not UTF-8
    Unreadable, // a folder that cannot be read: the system's reason
};

// "Cannot encrypt the folder /home/ann/Dropbox: it holds the vault folder
// /home/ann/Dropbox/Ferrox".
// `folder` is the refused folder, `vault` the vault concerned, `reason` the
// system's text for Unreadable.
[[nodiscard]] wxString FolderRefusalText(FolderRefusal refusal, const wxString& folder, const wxString& vault,
                                         const wxString& reason = wxString());

// "Photos/fifo: skipped, it is a named pipe": one line for an entry a walk
// left out; `path` is shown as it is (make it printable first), `reason`
// the system's text for Unreadable.
[[nodiscard]] wxString TreeSkipText(TreeSkip why, const wxString& path, const wxString& reason = wxString());

// The sentence the window shows once when the system's limit of watched
// folders is reached: `limit` is fs.inotify.max_user_watches (0 when it
// cannot be read).
[[nodiscard]] wxString WatchLimitText(uint64_t limit);
// Its caption.
[[nodiscard]] wxString WatchLimitCaption();

} // namespace fx
