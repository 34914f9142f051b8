// SPDX-License-Identifier: Apache-2.0
// The vault index on any vault.conf: it never loses an entry.  A file the
// reader reads faithfully gets the new entry and keeps every other one (as
// the toolkit reads them); any other file is left byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/init.h>
#include <wx/log.h>

#include "core/config/ConfigDocument.h"
#include "core/config/Keychain.h"
#include "core/config/SharedConfig.h"
#include "core/vault/VaultIndex.h"

namespace {

// Set once at start-up and shared by every run, so each input overwrites the same vault.conf.
std::string gDir;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A file that cannot be opened comes back as an empty string, the same as an empty file; a read
// error ends the loop and keeps the bytes gathered so far.
std::string Read(const std::string& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buf[65536];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<size_t>(n));
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

// Truncation matters because the path is reused: without it, a 10-byte input after a 50-byte one
// would keep 40 old bytes at the end.
void Write(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // One write has to take all the bytes; a short count aborts just as a failed open does.
    Check(fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "writing the input");
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    // Static, because logging resumes once a wxLogNull is destroyed.
    static wxLogNull quiet;
    // mkdtemp fills in the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/ferrox-fuzz-index-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr, "a folder for the vault");
    gDir = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string conf = gDir + "/vault.conf";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Write(conf, bytes);
    fx::ConfigDocument before;
    before.Parse(bytes);
    std::vector<std::pair<wxString, wxString>> old = before.Items("/FileManager");
    {
        fx::VaultIndex index(wxString::FromUTF8(gDir.c_str()));
        for (const auto& item : old) {
            // "." and ".." name no file (nor a folder's file): the index
            // gives them no key, whatever the file says.
            if (item.first == "." || item.first == "..")
                continue;
            Check(index.KeyFor(item.first) == item.second, "the index reads the entries as the reader does");
        }
        index.Record("fuzz new.txt", "Key");
    }
    const std::string after = Read(conf);
    if (!before.Faithful()) {
        Check(after == bytes, "an index with a fault is left as it is");
        return 0;
    }
    fx::ConfigDocument now;
    now.Parse(after);
    Check(now.Faithful(), "the new index is faithful");
    wxString key;
    Check(now.Read("/FileManager", "fuzz new.txt", &key) && key == "Key", "the new entry is there");
    for (const auto& item : old)
        if (item.first.CmpNoCase("fuzz new.txt") != 0)
            Check(now.Read("/FileManager", item.first, &key) && key == item.second, "every other entry is kept");
    auto toolkit = fx::ParseConfig(wxString::FromUTF8(after.data(), after.size()));
    Check(fx::ReadVerbatim(toolkit.get(), "/FileManager/fuzz new.txt", "") == "Key", "the toolkit reads the new entry");
    return 0;
}
