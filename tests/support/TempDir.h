// SPDX-License-Identifier: Apache-2.0
// A temporary directory removed with its contents when the object goes.
#pragma once

#include <string>

#include <wx/string.h>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const wxString& Path() const { return path_; }
    wxString operator/(const wxString& name) const { return path_ + "/" + name; }

private:
    wxString path_;
};

// Small file helpers for tests.
void WriteBytes(const wxString& path, const std::string& bytes);
std::string ReadBytes(const wxString& path);
bool MakeDir(const wxString& path);
