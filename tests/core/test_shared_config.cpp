// SPDX-License-Identifier: Apache-2.0
// Transactions on shared configuration files and the temporaries beside them.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/filefn.h>

#include "core/config/SharedConfig.h"
#include "core/io/File.h"
#include "core/io/TempFiles.h"
#include "support/TempDir.h"

namespace {

// Names in `dir` that start with a dot: the temporaries a writer may leave.
std::vector<std::string> HiddenFiles(const wxString& dir)
{
    std::vector<std::string> names;
    wxArrayString all;
    wxString name;
    wxDir d(dir);
    for (bool more = d.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = d.GetNext(&name))
        if (name.StartsWith("."))
            names.push_back(name.ToStdString());
    return names;
}

fx::ConfigResult SetValue(const wxString& path, const wxString& key, const wxString& value,
                          fx::ConfigChangeOptions options = {})
{
    return fx::ChangeConfigDocument(path, [&](fx::ConfigDocument& doc, bool) { return doc.WriteKey(key, value); },
                                    options);
}

wxString ReadValue(const wxString& path, const wxString& key)
{
    fx::ConfigSnapshot snapshot;
    EXPECT_TRUE(fx::ReadConfigFile(path, &snapshot).ok());
    return snapshot.config->Read(key, wxString("(none)"));
}

int Mode(const wxString& path)
{
    struct stat st;
    return ::stat(path.fn_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

} // namespace

// Many processes changing one file at once: every change survives.
TEST(SharedConfigTest, ConcurrentWritersLoseNothing)
{
    TempDir dir;
    const wxString path = dir / "shared.conf";
    constexpr int kWriters = 4, kEach = 15;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i)
                if (!SetValue(path, wxString::Format("/W%d/k%d", w, i), "v").ok())
                    ::_exit(1);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ("v", ReadValue(path, wxString::Format("/W%d/k%d", w, i))) << w << "/" << i;
    EXPECT_EQ(0600, Mode(path));
    EXPECT_TRUE(HiddenFiles(dir.Path()).empty());
}

// What a change does to the file in each situation.
TEST(SharedConfigTest, Outcomes)
{
    struct Case {
        const char* what;
        std::string before;          // file bytes; "-" for no file
        bool mayCreate;
        fx::ConfigStatus status;
        std::string after;           // file bytes afterwards; "-" for no file
        int badLine;
    };
    const Case cases[] = {
        {"new file", "-", true, fx::ConfigStatus::Ok, "[G]\nk=v\n", 0},
        {"vanished file is not recreated", "-", false, fx::ConfigStatus::Vanished, "-", 0},
        {"other entries kept", "[A]\nx=1\n", true, fx::ConfigStatus::Ok, "[A]\nx=1\n[G]\nk=v\n", 0},
        {"byte-order mark accepted", "\xEF\xBB\xBF[A]\nx=1\n", false, fx::ConfigStatus::Ok, "[A]\nx=1\n[G]\nk=v\n", 0},
        {"not UTF-8: refused, untouched", "[A]\nx=1\ny=\xFF\n", true, fx::ConfigStatus::NotUtf8, "[A]\nx=1\ny=\xFF\n", 3},
        // The second mark begins a name: the file keeps a mark in front of it.
        {"two byte-order marks kept", "\xEF\xBB\xBF\xEF\xBB\xBF=x\n", true, fx::ConfigStatus::Ok,
         "\xEF\xBB\xBF\xEF\xBB\xBF=x\n[G]\nk=v\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const wxString path = dir / "f.conf";
        if (c.before != "-")
            WriteBytes(path, c.before);
        const fx::ConfigResult r = SetValue(path, "/G/k", "v", {c.mayCreate, false, 5000});
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.badLine, r.badLine);
        if (c.after == "-")
            EXPECT_FALSE(wxFileExists(path));
        else
            EXPECT_EQ(c.after, ReadBytes(path));
        EXPECT_TRUE(HiddenFiles(dir.Path()).empty());
    }
}

// A change the reader would refuse to read back is not written: the file
// stays as it was, every entry in reach.  A file one step inside a limit
// still takes that step.
TEST(SharedConfigTest, AChangePastTheReadersLimitsIsRefused)
{
    const uint64_t lines = fx::ConfigLineLimit(fx::ConfigKind::Keychain);
    const uint64_t size = fx::ConfigSizeLimit(fx::ConfigKind::Keychain);
    std::string lastLines;  // room for two more lines
    for (uint64_t i = 0; i + 3 < lines; ++i)
        lastLines += ";\n";
    const std::string fullSize = "[A]\nx=" + std::string(size - 16, 'a') + "\n";  // room for "[G]\nk0=v\n"
    // The change: "[G]" and an entry line for each value ("k0=v" and on).
    const struct {
        const char* what;
        std::string before;
        std::vector<wxString> values;
        fx::ConfigStatus status;
    } cases[] = {
        {"the last lines taken", lastLines, {"v"}, fx::ConfigStatus::Ok},
        {"a line past the limit", lastLines, {"v", "v"}, fx::ConfigStatus::TooLarge},
        {"the last bytes taken", fullSize, {"v"}, fx::ConfigStatus::Ok},
        {"a byte past the limit", fullSize, {"vv"}, fx::ConfigStatus::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const wxString path = dir / "f.conf";
        WriteBytes(path, c.before);
        const fx::ConfigResult r = fx::ChangeConfigDocument(path, [&](fx::ConfigDocument& doc, bool) {
            for (size_t i = 0; i < c.values.size(); ++i)
                doc.Write("/G", wxString::Format("k%d", static_cast<int>(i)), c.values[i]);
            return true;
        });
        EXPECT_EQ(c.status, r.status);
        if (c.status == fx::ConfigStatus::Ok)
            continue;
        EXPECT_EQ("would be larger than 16 MiB or 524288 lines with this change", fx::ConfigProblem(r));
        EXPECT_TRUE(ReadBytes(path) == c.before);
        fx::ConfigSnapshot snapshot;
        EXPECT_TRUE(fx::ReadConfigFile(path, &snapshot).ok());
    }
}

// A file that is not valid UTF-8 still reads: the valid lines, with the
// first bad line reported.
TEST(SharedConfigTest, ReadKeepsValidLinesOfABadFile)
{
    TempDir dir;
    const wxString path = dir / "f.conf";
    WriteBytes(path, "[A]\nname=Gr\xC3\xBC\xC3\x9F" "e\nbad=\xFF\nafter=1\n");
    fx::ConfigSnapshot snapshot;
    ASSERT_TRUE(fx::ReadConfigFile(path, &snapshot).ok());
    EXPECT_EQ(3, snapshot.badLine);
    EXPECT_EQ(wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e"), snapshot.config->Read("/A/name", wxString()));
    EXPECT_FALSE(snapshot.config->HasEntry("/A/bad"));
    EXPECT_EQ("1", snapshot.config->Read("/A/after", wxString()));
}

// A symbolic link is written through to its target and stays a link.
TEST(SharedConfigTest, SymlinkIsWrittenThrough)
{
    TempDir dir;
    MakeDir(dir / "real");
    WriteBytes(dir / "real/f.conf", "[A]\nx=1\n");
    ASSERT_EQ(0, ::symlink((dir / "real/f.conf").fn_str(), (dir / "link.conf").fn_str()));
    ASSERT_TRUE(SetValue(dir / "link.conf", "/A/y", "2").ok());
    struct stat st;
    ASSERT_EQ(0, ::lstat((dir / "link.conf").fn_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ("[A]\nx=1\ny=2\n", ReadBytes(dir / "real/f.conf"));
}

// A failed save reports the failure and leaves no temporary file.
TEST(SharedConfigTest, FailedSaveLeavesNoTemporary)
{
    TempDir dir;
    MakeDir(dir / "f.conf");  // a folder where the file should be
    MakeDir(dir / "f.conf/inside");
    const fx::ConfigResult r = SetValue(dir / "f.conf", "/A/x", "1");
    EXPECT_NE(fx::ConfigStatus::Ok, r.status);
    EXPECT_TRUE(HiddenFiles(dir.Path()).empty());
}

// A folder locked by another process for too long makes the change Busy.
TEST(SharedConfigTest, BusyWhenTheFolderStaysLocked)
{
    TempDir dir;
    fx::Fd lock(::open(dir.Path().fn_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(lock.valid());
    ASSERT_EQ(0, ::flock(lock.get(), LOCK_EX));
    // The lock belongs to this open file description; a child's own open conflicts with it.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const fx::ConfigResult r = SetValue(dir / "f.conf", "/A/x", "1", {true, false, 100});
        ::_exit(r.status == fx::ConfigStatus::Busy && !wxFileExists(dir / "f.conf") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Temporaries left behind: this computer's are removed once their writer is
// gone, another computer's only when they are old.
TEST(TempFilesTest, StaleTemporariesAreRemoved)
{
    TempDir dir;
    const std::string self = fx::TempHostTag();
    const auto make = [&](const std::string& name, int ageHours) {
        WriteBytes(dir / wxString::FromUTF8(name), "partial");
        const struct timeval t[2] = {{::time(nullptr) - ageHours * 3600, 0}, {::time(nullptr) - ageHours * 3600, 0}};
        ::utimes((dir / wxString::FromUTF8(name)).fn_str(), t);
    };
    make(".a.txt.ferrox-" + self + "-AbC123", 0);       // ours, writer gone
    make(".b.txt.ferrox-otherhost-XyZ789", 25);         // theirs, old
    make(".c.txt.ferrox-otherhost-QrS456", 1);          // theirs, recent
    make(".d.txt.ferrox-Old123", 25);                   // an earlier version's, old
    make(".notours.txt", 100);                          // not a temporary
    // The user's own files, named like temporaries but for the leading dot.
    make("f.txt.ferrox-" + self + "-AbC123", 100);
    make("g.txt.ferrox-otherhost-XyZ789", 100);
    fx::Fd inProgress;
    std::string inProgressPath;
    int err = 0;
    ASSERT_TRUE(fx::CreateLockedTemp(fx::OsPath(dir / "e.txt"), inProgress, inProgressPath, &err));

    // A caller that needs the folder's names sees every name that stays.
    std::set<std::string> seen;
    EXPECT_EQ(3, fx::RemoveStaleTemps(dir.Path(), [&seen](const char* name) { seen.insert(name); }));
    std::set<std::string> left;
    for (const std::string& name : HiddenFiles(dir.Path()))
        left.insert(name);
    const std::string kept = inProgressPath.substr(inProgressPath.rfind('/') + 1);
    EXPECT_EQ((std::set<std::string>{".c.txt.ferrox-otherhost-QrS456", ".notours.txt", kept}), left);
    EXPECT_EQ((std::set<std::string>{".", "..", ".c.txt.ferrox-otherhost-QrS456", ".notours.txt", kept,
                                     "f.txt.ferrox-" + self + "-AbC123", "g.txt.ferrox-otherhost-XyZ789"}),
              seen);
    for (const std::string& name : {"f.txt.ferrox-" + self + "-AbC123", std::string("g.txt.ferrox-otherhost-XyZ789")})
        EXPECT_TRUE(wxFileExists(dir / wxString::FromUTF8(name))) << name;
}
