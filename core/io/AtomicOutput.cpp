#include "core/io/AtomicOutput.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fx {

unsigned CreationMask()
{
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return mask;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

AtomicOutput::~AtomicOutput()
{
    if (!path_.empty()) {
        fd_.Reset();
        ::unlink(path_.c_str());
    }
}

bool AtomicOutput::Create(const wxString& target, int* err)
{
    target_ = OsPath(target);
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *err = EISDIR;
            return false;
        }
        if (::access(target_.c_str(), W_OK) != 0) {
            *err = errno;
            return false;
        }
    }
    const size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // Keep the temporary name within the usual 255-byte limit.
    const std::string suffix = ".ferrox-XXXXXX";
    const size_t room = 255 - 1 - suffix.size();
    if (name.size() > room)
        name.resize(room);
    std::string pattern = dir + "." + name + suffix;
    const int fd = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    fd_.Reset(fd);
    path_ = pattern;
    return true;
}

bool AtomicOutput::Finish(int* err)
{
    if (::fchmod(fd_.get(), 0666 & ~CreationMask()) != 0 || !fd_.Close()) {
        *err = errno;
        return false;
    }
    return true;
}

bool AtomicOutput::Rename(int* err)
{
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        *err = errno;
        return false;
    }
    path_.clear();
    return true;
}

} // namespace fx
