// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/filefn.h>

#include "support/Folder.h"
#include "support/TempDir.h"
#include "core/io/AtomicOutput.h"

namespace {

mode_t ModeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// A replacement has its final mode while it is still the temporary: there is
// no moment in which the target name shows a plaintext with a wider mode.
TEST(AtomicOutputTest, TheModeIsFinalBeforeTheRename)
{
    TempDir tmp;
    const mode_t mask = ::umask(022);
    const wxString target = tmp / "f.txt";
    for (const mode_t kept : {0600u, 0640u, 0755u, 0444u}) {
        WriteBytes(target, "old");
        ASSERT_EQ(0, ::chmod(target.utf8_str(), kept == 0444u ? 0644u : kept));
        struct stat replaced {};
        ASSERT_EQ(0, ::stat(target.utf8_str(), &replaced));
        replaced.st_mode = (replaced.st_mode & ~07777) | kept;

        fx::AtomicOutput out;
        int err = 0;
        ASSERT_TRUE(out.Create(target, &err)) << err;
        EXPECT_EQ(0600u, ModeOf(out.fd())) << "owner-only while it is written";
        out.KeepModeOf(replaced);
        ASSERT_TRUE(out.Finish(&err)) << err;
        EXPECT_EQ(kept, ModeOf(out.fd())) << std::oct << kept << " before the rename";
        ASSERT_TRUE(out.Place(&err)) << err;
        struct stat st {};
        ASSERT_EQ(0, ::stat(target.utf8_str(), &st));
        EXPECT_EQ(kept, st.st_mode & 07777) << std::oct << kept;
        EXPECT_EQ(::getuid(), st.st_uid);
    }

    // Without a file to replace: a new file's mode.
    fx::AtomicOutput fresh;
    int err = 0;
    ASSERT_TRUE(fresh.Create(tmp / "new.txt", &err));
    ASSERT_TRUE(fresh.Finish(&err));
    EXPECT_EQ(0644u, ModeOf(fresh.fd()));
    ::umask(mask);
}

// What the replaced entry lends the output: a regular file its permission
// bits only, never set-user-ID, set-group-ID or sticky; a symbolic link
// (whose lstat mode is rwxrwxrwx) nothing, also when the caller looked at
// a regular file and a link stands there by the time the output is done.
TEST(AtomicOutputTest, OnlyARegularFilesPermissionsAreKept)
{
    TempDir tmp;
    const mode_t mask = ::umask(022);
    const wxString target = tmp / "f.txt", elsewhere = tmp / "elsewhere";
    const struct {
        const char* what;
        mode_t mode;       // of the regular file looked at; 0: a link looked at
        bool linkLater;    // a link replaces the file before Finish
        mode_t expected;
    } cases[] = {
        {"set-user-ID", 04755, false, 0755},
        {"set-group-ID and sticky", 03750, false, 0750},
        {"a symbolic link", 0, false, 0644},
        {"a link put there since", 0700, true, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(target.utf8_str());
        WriteBytes(elsewhere, "kept");
        ASSERT_EQ(0, ::chmod(elsewhere.utf8_str(), 0700));
        if (c.mode) {
            WriteBytes(target, "old");
            ASSERT_EQ(0, ::chmod(target.utf8_str(), c.mode));
        } else {
            ASSERT_EQ(0, ::symlink(elsewhere.utf8_str(), target.utf8_str()));
        }
        struct stat replaced {};
        ASSERT_EQ(0, ::lstat(target.utf8_str(), &replaced));
        if (c.linkLater) {
            ::unlink(target.utf8_str());
            ASSERT_EQ(0, ::symlink(elsewhere.utf8_str(), target.utf8_str()));
        }
        fx::AtomicOutput out;
        int err = 0;
        ASSERT_TRUE(out.Create(target, &err)) << err;
        out.KeepModeOf(replaced);
        ASSERT_TRUE(out.Finish(&err)) << err;
        ASSERT_TRUE(out.Sync(&err)) << err;
        ASSERT_TRUE(out.Place(&err)) << err;
        struct stat st {};
        ASSERT_EQ(0, ::lstat(target.utf8_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(c.expected, st.st_mode & 07777) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ("kept", ReadBytes(elsewhere));
    }
    ::umask(mask);
}

// A link at the target is replaced by the output, whatever it points to (a
// vault.conf linked to a folder was refused at every save); a folder itself
// is refused.
TEST(AtomicOutputTest, ALinkIsReplacedWhateverItPointsTo)
{
    TempDir tmp;
    ASSERT_TRUE(MakeDir(tmp / "folder"));
    const struct {
        const char* what;
        wxString pointsTo;
    } cases[] = {
        {"a link to a folder", tmp / "folder"},
        {"a dangling link", tmp / "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString target = tmp / "vault.conf";
        ::unlink(target.utf8_str());
        ASSERT_EQ(0, ::symlink(c.pointsTo.utf8_str(), target.utf8_str()));
        fx::AtomicOutput out;
        int err = 0;
        ASSERT_TRUE(out.Create(target, &err)) << std::strerror(err);
        ASSERT_TRUE(out.Finish(&err)) << err;
        ASSERT_TRUE(out.Sync(&err)) << err;
        ASSERT_TRUE(out.Place(&err)) << err;
        struct stat st {};
        ASSERT_EQ(0, ::lstat(target.utf8_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    EXPECT_TRUE(wxDirExists(tmp / "folder"));
    fx::AtomicOutput out;
    int err = 0;
    EXPECT_FALSE(out.Create(tmp / "folder", &err));
    EXPECT_EQ(EISDIR, err);
}

// The output has no name in its folder until Place: nothing for a sync
// service to copy half-written, nothing left when the writer is killed.  A
// name that another writer takes meanwhile is replaced only when allowed.
TEST(AtomicOutputTest, TheOutputHasNoNameUntilItIsPlaced)
{
    struct Case {
        const char* what;
        const char* before;     // the target's content when the output is created, or null
        const char* meanwhile;  // written to the target while the output is written, or null
        bool refuse;            // RefuseExisting
        int err;                // Place's error, 0 for success
        const char* after;      // the target's content at the end
    };
    const Case cases[] = {
        {"a new name", nullptr, nullptr, true, 0, "ours"},
        {"a new name taken meanwhile, refused", nullptr, "theirs", true, EEXIST, "theirs"},
        {"a new name taken meanwhile, replaced", nullptr, "theirs", false, 0, "ours"},
        {"a replacement", "old", nullptr, false, 0, "ours"},
        {"a replacement, changed meanwhile", "old", "theirs", false, 0, "ours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const wxString target = tmp / "f.txt";
        if (c.before)
            WriteBytes(target, c.before);
        const std::set<std::string> start = NamesIn(tmp.Path(), Listed::Files);
        {
            fx::AtomicOutput out;
            int err = 0;
            ASSERT_TRUE(out.Create(target, &err)) << err;
            ASSERT_TRUE(out.Unnamed()) << "this file system has unnamed files";
            if (c.refuse)
                out.RefuseExisting();
            ASSERT_EQ(4, ::write(out.fd(), "ours", 4));
            EXPECT_EQ(start, NamesIn(tmp.Path(), Listed::Files)) << "a name while written";
            if (c.meanwhile)
                WriteBytes(target, c.meanwhile);
            ASSERT_TRUE(out.Finish(&err)) << err;
            ASSERT_TRUE(out.Sync(&err)) << err;
            err = 0;
            EXPECT_EQ(c.err == 0, out.Place(&err));
            if (c.err) {
                EXPECT_EQ(c.err, err);
            }
        }
        EXPECT_EQ(c.after, ReadBytes(target));
        EXPECT_EQ(std::set<std::string>{"f.txt"}, NamesIn(tmp.Path(), Listed::Files));
    }

    // Dropped before it is placed: nothing at all.
    TempDir tmp;
    {
        fx::AtomicOutput out;
        int err = 0;
        ASSERT_TRUE(out.Create(tmp / "g.txt", &err));
        ASSERT_EQ(4, ::write(out.fd(), "ours", 4));
    }
    EXPECT_TRUE(NamesIn(tmp.Path(), Listed::Files).empty());
}
