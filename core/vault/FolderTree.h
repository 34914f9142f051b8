// SPDX-License-Identifier: Apache-2.0
// The files of a folder to be encrypted into a vault, with their paths.
//
// A walk lists every regular file below a source folder by its path
// relative to the folder's parent ("/home/ann/Photos" gives
// "Photos/2024/a.jpg"), hidden files included, sorted by path (bytes), and
// the folders that hold nothing to encrypt, so that the tree comes back
// with them.  Nothing is followed: a symbolic link (to a file or a folder),
// a device, a named pipe and a socket are left out and named with why, as
// are a name that is not UTF-8 and a folder that cannot be read (with the
// system's reason).  Each folder is opened through the descriptor of the
// one that holds it, without following a link, so a folder swapped for a
// link while the walk runs is not followed either.
//
// Before anything is read, a folder that is a vault's folder, lies inside
// one or holds one is refused as a whole (by their real paths): its files
// would be encrypted into their own vault, or a vault's files again.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "core/vault/FolderMessages.h"

namespace fx {

// An entry a walk left out: its path (relative, as the folder holds it:
// not UTF-8 for BadName) and why.
struct TreeSkipped {
    std::string path;
    TreeSkip why;
    wxString reason;  // the system's text, for Unreadable

    // "Photos/fifo: skipped, it is a named pipe".
    [[nodiscard]] wxString Text() const;
};

struct [[nodiscard]] FolderTree {
    // Set when the folder is refused as a whole; nothing else is then set.
    FolderRefusal refusal = FolderRefusal::None;
    wxString sentence;  // the refusal's sentence
    // The folder's own name: the first segment of every path.
    std::string root;
    // Paths relative to the folder's parent, UTF-8, sorted by bytes.
    std::vector<std::string> files;
    // Folders holding neither a file nor a folder to encrypt (the root too,
    // when it holds none), sorted.
    std::vector<std::string> emptyFolders;
    // In the order met (folders in the order of their paths).
    std::vector<TreeSkipped> skipped;

    bool ok() const { return refusal == FolderRefusal::None; }
};

// The vaults a walk must keep out of: the one the files go to and every
// registered one (their folders, as the registry holds them).
struct VaultFolders {
    wxString target;
    std::vector<wxString> registered;
};

// Walks `folder` (a link given as the folder itself is followed: the user
// named it; nothing below it is).
[[nodiscard]] FolderTree WalkFolder(const wxString& folder, const VaultFolders& vaults);

// A path as the messages show it: control characters as escapes, a
// backslash doubled (see PrintableName), and each byte that is not part of
// UTF-8 as "\xff".
[[nodiscard]] wxString PrintablePath(const std::string& bytes);

} // namespace fx
