// SPDX-License-Identifier: Apache-2.0
// What a test sees of a folder: the names of its entries, hidden ones too.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <wx/string.h>

enum class Listed { FilesAndFolders, Files };

// The names of the entries of `dir` (not of its subfolders), sorted; empty
// when the folder cannot be read.
std::vector<std::string> ListFolder(const wxString& dir, Listed what = Listed::FilesAndFolders);
// The same names as a set.
std::set<std::string> NamesIn(const wxString& dir, Listed what = Listed::FilesAndFolders);
