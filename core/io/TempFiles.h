// SPDX-License-Identifier: Apache-2.0
// Temporary files beside their targets.  A temporary is named
// ".NAME.ferrox-HOST-XXXXXX" and holds an exclusive lock for as long as its
// writer has it open, so that a later command can tell a file in progress
// from one left by a killed writer.  Folders are synced between computers,
// so another computer's temporaries are removed only when they are old.
// Outputs are mostly written as unnamed files (see AtomicOutput.h) and get
// such a name only for the moment between being finished and replacing an
// existing file.
#pragma once

#include <functional>
#include <string>

#include <wx/string.h>

#include "core/io/File.h"

namespace fx {

// Creates an owner-only (0600) temporary file beside `target`, exclusively
// locked.  On success `fd` holds it and `tempPath` names it; false with
// `*err` set on failure.
[[nodiscard]] bool CreateLockedTemp(const std::string& target, Fd& fd, std::string& tempPath, int* err);

// Gives the unnamed file `fd`, made in the folder of `target`, a temporary's
// name beside `target` and locks it, as CreateLockedTemp does; `tempPath`
// names it.  False with `*err` set on failure.
[[nodiscard]] bool LinkLockedTemp(int fd, const std::string& target, std::string& tempPath, int* err);

// Gives the open file `fd` the name `path`, never replacing an existing
// entry: false with `*err` EEXIST when the name is taken, else the error.
[[nodiscard]] bool LinkDescriptor(int fd, const std::string& path, int* err);

// Removes from `folder` this computer's temporaries whose writer is gone
// (their lock is free) and other computers' temporaries older than 24 hours.
// Returns how many were removed.  `seen`, when given, is called with the
// name of every other entry of the folder (a caller that needs the folder's
// names reads it once).
int RemoveStaleTemps(const wxString& folder, const std::function<void(const char* name)>& seen = nullptr);

// This computer's name as it appears in temporary names (no "/" or "-").
std::string TempHostTag();

// True when `name` (a file name, no folder) has the form of a temporary of
// this program, of this computer or another, of this version or an earlier.
bool IsTempName(const std::string& name);

} // namespace fx
