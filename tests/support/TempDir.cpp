// SPDX-License-Identifier: Apache-2.0
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <wx/dir.h>
#include <wx/filename.h>

// Makes a uniquely named directory and removes it again in the destructor, with free functions
// beside it that handle whole files as raw bytes. If the directory cannot be made, the path stays
// empty and the destructor does nothing.
TempDir::TempDir()
{
    std::string tmpl = (wxFileName::GetTempDir() + "/ferrox-test-XXXXXX").ToStdString();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    if (char* made = ::mkdtemp(tmpl.data()))
        path_ = wxString::FromUTF8(made);
}

TempDir::~TempDir()
{
    if (!path_.empty()) {
        // Restore permissions that a test may have taken away so everything can go.
        std::string cmd = "chmod -R u+rwx '" + path_.ToStdString() + "' 2>/dev/null";
        // A failed chmod is ignored; the removal is tried regardless.
        if (std::system(cmd.c_str()) != 0) {}
        wxFileName::Rmdir(path_, wxPATH_RMDIR_RECURSIVE);
    }
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.fn_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MakeDir(const wxString& path)
{
    // Missing parent folders are created too.
    return wxFileName::Mkdir(path, 0755, wxPATH_MKDIR_FULL);
}
