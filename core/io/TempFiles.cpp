// SPDX-License-Identifier: Apache-2.0
#include "core/io/TempFiles.h"

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <memory>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fx {

namespace {

const char kMarker[] = ".ferrox-";
constexpr size_t kRandomChars = 6;
constexpr time_t kForeignAge = 24 * 60 * 60;
constexpr time_t kFreshAge = 60;

// The host part of a temporary name, or empty for a name that is none.
// ".NAME.ferrox-HOST-XXXXXX": the marker is searched from the end, since NAME
// may hold it too.
bool SplitTempName(const std::string& name, std::string* host)
{
    if (name.size() < 1 + sizeof kMarker - 1 + 1 + 1 + kRandomChars || name[0] != '.')
        return false;
    const size_t marker = name.rfind(kMarker);
    if (marker == std::string::npos || marker == 0)
        return false;
    const std::string rest = name.substr(marker + sizeof kMarker - 1);
    // HOST-XXXXXX, or XXXXXX alone for temporaries of earlier versions.
    if (rest.size() < kRandomChars)
        return false;
    if (rest.size() == kRandomChars) {
        host->clear();
        return true;
    }
    if (rest[rest.size() - kRandomChars - 1] != '-')
        return false;
    *host = rest.substr(0, rest.size() - kRandomChars - 1);
    return !host->empty();
}

// ".NAME.ferrox-HOST-" beside `target`, with NAME cut so that the whole
// name, random part included, stays within the usual 255-byte limit.
std::string TempPrefix(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string suffix = kMarker + TempHostTag() + "-";
    const size_t room = 255 - 1 - suffix.size() - kRandomChars;
    if (name.size() > room)
        name.resize(room);
    return dir + "." + name + suffix;
}

} // namespace

std::string TempHostTag()
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0)
        return "host";
    std::string tag;
    for (const char* p = buf; *p && tag.size() < 64; ++p)
        tag.push_back(*p == '/' || *p == '-' || *p == '.' ? '_' : *p);
    return tag;
}

bool IsTempName(const std::string& name)
{
    std::string host;
    return SplitTempName(name, &host);
}

bool CreateLockedTemp(const std::string& target, Fd& fd, std::string& tempPath, int* err)
{
    std::string pattern = TempPrefix(target) + std::string(kRandomChars, 'X');
    const int raw = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (raw < 0) {
        *err = errno;
        return false;
    }
    Fd temp(raw);
    if (::flock(temp.get(), LOCK_EX | LOCK_NB) != 0) {
        *err = errno;
        ::unlink(pattern.c_str());
        return false;
    }
    fd = std::move(temp);
    tempPath = pattern;
    return true;
}

bool LinkLockedTemp(int fd, const std::string& target, std::string& tempPath, int* err)
{
    // Nobody else can open an unnamed file: the lock is free, and held
    // before the file has a name that a check for stale temporaries sees.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *err = errno;
        return false;
    }
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    const std::string prefix = TempPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix;
        for (size_t i = 0; i < kRandomChars; ++i)
            path.push_back(kChars[pick(random)]);
        if (LinkDescriptor(fd, path, err)) {
            tempPath = path;
            return true;
        }
        if (*err != EEXIST)
            return false;
    }
    return false;
}

bool LinkDescriptor(int fd, const std::string& path, int* err)
{
    // Through /proc, which any process may do (AT_EMPTY_PATH would need a
    // privilege).
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    *err = errno;
    return false;
}

int RemoveStaleTemps(const wxString& folder, const std::function<void(const char* name)>& seen)
{
    DirHandle d(::opendir(folder.utf8_str()));
    if (!d)
        return 0;
    const int dirFd = ::dirfd(d.get());
    const std::string self = TempHostTag();
    const time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(d.get())) {
        // Only a name beginning with "." can be a temporary.
        if (entry->d_name[0] != '.') {
            if (seen)
                seen(entry->d_name);
            continue;
        }
        const std::string name = entry->d_name;
        std::string host;
        struct stat st;
        if (!SplitTempName(name, &host) || ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode)) {
            if (seen)
                seen(entry->d_name);
            continue;
        }
        bool stale = false;
        if (host == self) {
            // A temporary is created first and locked right after: an empty
            // young one may be a writer's between the two steps, and a probe
            // for its lock would take the lock from under it.
            // Our own, otherwise: stale when no writer holds its lock.
            if (st.st_size != 0 || now - st.st_mtime >= kFreshAge) {
                Fd probe(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
                stale = probe.valid() && ::flock(probe.get(), LOCK_EX | LOCK_NB) == 0;
            }
        } else {
            stale = now - st.st_mtime > kForeignAge;
        }
        if (stale && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        else if (seen)
            seen(entry->d_name);
    }
    return removed;
}

} // namespace fx
