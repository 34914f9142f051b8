#include <gtest/gtest.h>

#include <sys/stat.h>

#include <wx/filefn.h>

#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"
#include "support/TempDir.h"
#include "support/KeychainText.h"

namespace {
int Mode(const wxString& path)
{
    struct stat st;
    return ::stat(path.fn_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}
}

// Reading a file through a config object never rewrites it or changes its
// mode; writing makes it owner-only.
TEST(ConfigFileTest, OnlyARewriteTightensTheMode)
{
    TempDir dir;
    const wxString path = dir / "keys.ini";
    KeychainText().NumKeys(0).WriteTo(path);
    ::chmod(path.fn_str(), 0644);
    {
        fx::ConfigFile file(path, false);
        EXPECT_EQ(0, file.ReadLong(fx::kNumKeysKey, 5));
    }
    EXPECT_EQ(0644, Mode(path));
    {
        fx::ConfigFile file(path, false);
        file.Write(fx::kNumKeysKey, 1);
    }
    EXPECT_EQ(0600, Mode(path));
}

// A relative path names a file in the working directory, and the folder of a
// keychain is made only when something is written into it.
TEST(ConfigFileTest, RelativePathAndLazyFolder)
{
    TempDir dir;
    const wxString old = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(dir.Path()));
    {
        fx::ConfigFile file("sub/Ferrox.conf", true);
        EXPECT_EQ(dir / "sub/Ferrox.conf", file.Path());
        EXPECT_TRUE(file.Save());
        EXPECT_FALSE(wxDirExists(dir / "sub"));
        file.Write(fx::kPosXKey, 3);
    }
    EXPECT_TRUE(wxFileExists(dir / "sub/Ferrox.conf"));
    EXPECT_EQ(0600, Mode(dir / "sub/Ferrox.conf"));
    wxSetWorkingDirectory(old);
}
