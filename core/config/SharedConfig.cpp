// SPDX-License-Identifier: Apache-2.0
#include "core/config/SharedConfig.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/strconv.h>

#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/io/TempFiles.h"

namespace fx {

namespace {

bool ValidUtf8(const char* p, size_t n)
{
    return n == 0 || wxConvUTF8.ToWChar(nullptr, 0, p, n) != wxCONV_FAILED;
}

// Decodes the bytes of a configuration file: a leading byte-order mark is
// dropped, and so is every line that is not valid UTF-8.
wxString DecodeLines(const std::string& bytes, int* badLine)
{
    *badLine = 0;
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (ValidUtf8(bytes.data() + start, bytes.size() - start))
        return wxString::FromUTF8(bytes.data() + start, bytes.size() - start);
    wxString text;
    int line = 1;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (ValidUtf8(bytes.data() + start, end - start)) {
            text += wxString::FromUTF8(bytes.data() + start, end - start);
            text += '\n';
        } else if (*badLine == 0) {
            *badLine = line;
        }
        start = end + 1;
        ++line;
    }
    return text;
}

bool ReadAll(int fd, std::string* bytes, int* err)
{
    unsigned char buf[65536];
    for (;;) {
        const size_t n = ReadFull(fd, buf, sizeof buf, err);
        bytes->append(reinterpret_cast<const char*>(buf), n);
        if (*err)
            return false;
        if (n < sizeof buf)
            return true;
    }
}

// Reads the file at the real path `path`.  `exists` tells whether it was there.
bool ReadBytes(const std::string& path, std::string* bytes, bool* exists, int* err)
{
    *err = 0;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        *exists = false;
        if (errno == ENOENT)
            return true;
        *err = errno;
        return false;
    }
    *exists = true;
    return ReadAll(fd.get(), bytes, err);
}

// Takes an exclusive lock on a folder, waiting up to `waitMs`.
bool LockFolder(const std::string& folder, int waitMs, Fd& lock, int* err)
{
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        *err = errno;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *err = errno;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *err = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lock = std::move(fd);
    return true;
}

ConfigResult Result(ConfigStatus status, const wxString& path, int err = 0, int badLine = 0)
{
    ConfigResult r;
    r.status = status;
    r.path = path;
    r.err = err;
    r.badLine = badLine;
    return r;
}

} // namespace

std::unique_ptr<wxFileConfig> ParseConfig(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    wxMemoryInputStream in(utf8.data(), utf8.length());
    return std::make_unique<wxFileConfig>(in, wxConvUTF8);
}

wxString ConfigText(wxFileConfig& config)
{
    wxMemoryOutputStream out;
    config.Save(out, wxConvUTF8);
    const size_t n = out.GetSize();
    std::string bytes(n, '\0');
    if (n)
        out.CopyTo(&bytes[0], n);
    return wxString::FromUTF8(bytes.data(), bytes.size());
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
        return (real == "/" ? wxString() : real) + "/" + BaseName(absolute);
    }
    return absolute;
}

ConfigResult ReadConfigFile(const wxString& path, ConfigSnapshot* snapshot)
{
    wxString text;
    const ConfigResult r = ReadConfigText(path, &text, &snapshot->exists);
    if (!r.ok())
        return r;
    snapshot->config = ParseConfig(text);
    snapshot->badLine = r.badLine;
    return r;
}

ConfigResult ReadConfigText(const wxString& path, wxString* text, bool* exists)
{
    const wxString real = RealPath(path);
    std::string bytes;
    int err = 0;
    *exists = false;
    if (!ReadBytes(OsPath(real), &bytes, exists, &err))
        return Result(ConfigStatus::ReadFailed, real, err);
    int badLine = 0;
    *text = DecodeLines(bytes, &badLine);
    return Result(ConfigStatus::Ok, real, 0, badLine);
}

ConfigResult ChangeConfigFile(const wxString& path, const std::function<bool(wxFileConfig&)>& apply,
                              const ConfigChangeOptions& options)
{
    return ChangeConfigText(
        path,
        [&](const wxString& before, bool exists, wxString* after) {
            std::unique_ptr<wxFileConfig> config = ParseConfig(before);
            if (!apply(*config))
                return false;
            *after = ConfigText(*config);
            // The toolkit's own rendering of an unchanged file is no change.
            if (exists && *after == ConfigText(*ParseConfig(before)))
                *after = before;
            return true;
        },
        options);
}

ConfigResult ChangeConfigText(const wxString& path,
                              const std::function<bool(const wxString& before, bool exists, wxString* after)>& apply,
                              const ConfigChangeOptions& options)
{
    const wxString real = RealPath(path);
    const std::string file = OsPath(real);
    const wxString folder = ParentDir(real);
    int err = 0;

    if (options.createFolder && !IsDirectory(folder) && !MakeFolders(folder, 0700, &err))
        return Result(ConfigStatus::WriteFailed, real, err);

    Fd lock;
    if (!LockFolder(OsPath(folder), options.waitMs, lock, &err))
        return Result(err == EWOULDBLOCK ? ConfigStatus::Busy : ConfigStatus::WriteFailed, real, err);
    // Only the lock holder writes temporaries here: any that is not locked
    // was left by a writer that was killed.
    RemoveStaleTemps(folder);

    std::string bytes;
    bool exists = false;
    if (!ReadBytes(file, &bytes, &exists, &err))
        return Result(ConfigStatus::ReadFailed, real, err);
    if (!exists && !options.mayCreate)
        return Result(ConfigStatus::Vanished, real);
    int badLine = 0;
    const wxString before = DecodeLines(bytes, &badLine);
    if (badLine)
        return Result(ConfigStatus::NotUtf8, real, 0, badLine);

    wxString after;
    if (!apply(before, exists, &after))
        return Result(ConfigStatus::Abandoned, real);
    if (exists && after == before)
        return Result(ConfigStatus::Ok, real);

    Fd temp;
    std::string tempPath;
    if (!CreateLockedTemp(file, temp, tempPath, &err))
        return Result(ConfigStatus::WriteFailed, real, err);
    const wxScopedCharBuffer utf8 = after.utf8_str();
    const bool written = WriteFull(temp.get(), reinterpret_cast<const unsigned char*>(utf8.data()),
                                   utf8.length(), &err)
                         && (::fsync(temp.get()) == 0 || (err = errno, false))
                         && (::rename(tempPath.c_str(), file.c_str()) == 0 || (err = errno, false));
    if (!written) {
        ::unlink(tempPath.c_str());
        return Result(ConfigStatus::WriteFailed, real, err);
    }
    // The rename is on disk only once the folder is.
    ::fsync(lock.get());
    return Result(ConfigStatus::Ok, real);
}

} // namespace fx
