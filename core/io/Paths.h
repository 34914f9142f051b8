// SPDX-License-Identifier: Apache-2.0
// Path identity and path text helpers shared by the window and ferroxctl.
#pragma once

#include <wx/string.h>

namespace fx {

bool IsDirectory(const wxString& path);
bool IsRegularFile(const wxString& path);
bool Exists(const wxString& path);
// Why `path` cannot be read as a file: "a directory", "not a regular file"
// or the system's reason it cannot be looked at; empty for a regular file.
wxString NotAFileReason(const wxString& path);
// True when both paths name the same existing file or directory.
bool SameFile(const wxString& a, const wxString& b);
// The folder that holds `path` ("." for a bare name, "/" for a file in the root).
wxString ParentDir(const wxString& path);
// The last component of `path`.
wxString BaseName(const wxString& path);
// `path` made absolute against the working directory, without other change.
// Configuration files need it: the toolkit puts a relative configuration
// file name under the home directory.
wxString Absolute(const wxString& path);
// `dir` without trailing slashes (the root stays "/").
wxString TrimDir(const wxString& dir);
// Makes `dir` and any missing folders above it with `mode`.  A folder that
// another process makes at the same moment counts as made.  False with
// `*err` set when `dir` is not a folder afterwards.
[[nodiscard]] bool MakeFolders(const wxString& dir, unsigned mode, int* err);
// Flushes a folder's entries to disk, so that a file just renamed into it
// stays there after a crash.
void SyncFolder(const wxString& dir);
// The real path of the open file `fd` as the system shows it, all links
// resolved; empty when it does not show one (a file removed meanwhile).
wxString RealPathOf(int fd);

// `path` with every symbolic link resolved (also for a file not there yet,
// whose folder exists), made absolute.
wxString RealPath(const wxString& path);

} // namespace fx
