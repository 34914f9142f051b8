// SPDX-License-Identifier: Apache-2.0
#include "core/io/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/translation.h>

#include "core/io/File.h"

namespace fx {

namespace {

// Asks the system about paths through stat and cuts path text at its slashes without touching the
// disk. The stat-based tests follow symbolic links, so a link to a folder counts as a folder, and
// a path that is empty or cannot be looked at simply answers no. MakeFolders relies on IsDirectory
// for its final verdict, and RealPath falls back on ParentDir and BaseName when the path itself
// does not resolve. Relative paths depend on the working directory at the moment of the call.
bool Stat(const wxString& path, struct stat* st)
{
    return !path.empty() && ::stat(path.utf8_str(), st) == 0;
}

} // namespace

bool IsDirectory(const wxString& path)
{
    struct stat st {};
    return Stat(path, &st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const wxString& path)
{
    struct stat st {};
    return Stat(path, &st) && S_ISREG(st.st_mode);
}

wxString NotAFileReason(const wxString& path)
{
    struct stat st {};
    if (path.empty())
        return SysText(ENOENT);
    if (::stat(path.utf8_str(), &st) != 0)
        return SysText(errno);
    if (S_ISDIR(st.st_mode))
        return _("a directory");
    if (!S_ISREG(st.st_mode))
        return _("not a regular file");
    return wxString();
}

bool Exists(const wxString& path)
{
    struct stat st {};
    return Stat(path, &st);
}

bool SameFile(const wxString& a, const wxString& b)
{
    struct stat sa {}, sb {};
    if (!Stat(a, &sa) || !Stat(b, &sb))
        return false;
    // Inode numbers are unique only within one device, so both must match. Two hard links to one
    // file count as the same file.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

wxString ParentDir(const wxString& path)
{
    const int slash = path.Find('/', true);
    if (slash == wxNOT_FOUND)
        return ".";
    // For "/a" the slash is at 0 and Left(0) would be empty, so the root is given by name; "/a/b"
    // gives "/a".
    return slash == 0 ? wxString("/") : path.Left(slash);
}

wxString BaseName(const wxString& path)
{
    const int slash = path.Find('/', true);
    // A path that ends in a slash has an empty last component: "/a/b/" gives "", so run TrimDir
    // first where that can occur.
    return slash == wxNOT_FOUND ? path : path.Mid(slash + 1);
}

wxString Absolute(const wxString& path)
{
    return path.StartsWith("/") ? path : wxGetCwd() + "/" + path;
}

wxString TrimDir(const wxString& dir)
{
    wxString trimmed = dir;
    // The length test keeps the last slash of the root: "//" becomes "/", never an empty string.
    while (trimmed.length() > 1 && trimmed.EndsWith("/"))
        trimmed.RemoveLast();
    return trimmed;
}

bool MakeFolders(const wxString& dir, unsigned mode, int* err)
{
    const wxScopedCharBuffer utf8 = dir.utf8_str();
    const std::string path(utf8.data(), utf8.length());
    // The search starts at 1 so that a leading slash is no folder of its own. "/a/b" makes "/a"
    // first, then finds no further slash, and substr up to npos gives the whole "/a/b" as the last
    // round.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // EEXIST also comes back when a plain file has the name, so it only lets the loop go on;
        // the IsDirectory test after the loop decides.
        if (!prefix.empty() && ::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            *err = errno;
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    if (IsDirectory(dir))
        return true;
    *err = ENOTDIR;
    return false;
}

void SyncFolder(const wxString& dir)
{
    Fd fd(::open(OsPath(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

wxString RealPathOf(int fd)
{
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target);
    // readlink writes no terminator and cuts a long target without an error, so a result that
    // fills the buffer may be incomplete and is dropped. Pipes and sockets show a target without a
    // leading slash, which is no path.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target) || target[0] != '/')
        return wxString();
    const std::string path(target, static_cast<size_t>(n));
    // A file removed meanwhile shows its last path with a mark.
    static const std::string kDeleted = " (deleted)";
    if (path.size() >= kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        return wxString();
    return wxString::FromUTF8(path.data(), path.size());
}

wxString RealPath(const wxString& path)
{
    const wxString absolute = Absolute(path);
    char buf[PATH_MAX];
    if (::realpath(absolute.utf8_str(), buf))
        return wxString::FromUTF8(buf);
    // Not there yet: resolve the folder, keep the name.
    const wxString folder = ParentDir(absolute);
    if (::realpath(folder.utf8_str(), buf)) {
        const wxString real = wxString::FromUTF8(buf);
        // With "/l" a link to "/data", "/l/new" becomes "/data/new". A real folder of "/" is
        // dropped from the text, or the result would begin with "//".
        return (real == "/" ? wxString() : real) + "/" + BaseName(absolute);
    }
    // The folder does not resolve either: the caller gets the absolute path with its links as they
    // were.
    return absolute;
}

} // namespace fx
