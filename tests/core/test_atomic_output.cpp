// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
        ASSERT_TRUE(out.Rename(&err)) << err;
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
