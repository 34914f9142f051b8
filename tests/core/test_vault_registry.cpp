#include <gtest/gtest.h>

#include "core/config/Keychain.h"
#include "core/config/VaultRegistry.h"
#include "support/TempDir.h"

TEST(VaultNameFromPath, DropsTheExtensionOfTheLastComponent)
{
    struct Case { const char* dir; const char* name; };
    const Case cases[] = {
        {"/home/u/Project.files", "Project"},
        {"/home/u/Project", "Project"},
        {"/home/u/.secret", ".secret"},          // a leading dot is no extension
        {"/home/u/archive.tar.gz", "archive.tar"},  // only the last extension goes
        {"/home/u.d/plain", "plain"},              // dots of parent folders do not count
        {"/home/u/Project.", "Project"},
        {"/home/u/..x", "."},
        {"relative.dir", "relative"},
        {"/", ""},
        {"/home/Ünïcode.vault", "Ünïcode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wxString::FromUTF8(c.name), fx::VaultNameFromPath(wxString::FromUTF8(c.dir))) << c.dir;
}

TEST(CompactVaults, MovesLaterVaultsDownAndLeavesTheLastBehind)
{
    TempDir dir;
    fx::ConfigFile cfg(dir / "k.conf", false);
    for (int i = 0; i < 4; ++i) {
        cfg.Write(fx::VaultPathKey(i), wxString::Format("/v%d", i));
        cfg.Write(fx::VaultNameKey(i), wxString::Format("n%d", i));
    }
    fx::CompactVaults(&cfg, 1, 4);

    const char* paths[] = {"/v0", "/v2", "/v3", "/v3"};
    const char* names[] = {"n0", "n2", "n3", "n3"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(paths[i], cfg.Read(fx::VaultPathKey(i), "?")) << i;
        EXPECT_EQ(names[i], cfg.Read(fx::VaultNameKey(i), "?")) << i;
    }
}

TEST(CompactVaults, ForgettingTheLastVaultMovesNothing)
{
    TempDir dir;
    fx::ConfigFile cfg(dir / "k.conf", false);
    cfg.Write(fx::VaultPathKey(1), "/v1");
    fx::CompactVaults(&cfg, 1, 2);
    EXPECT_EQ("/v1", cfg.Read(fx::VaultPathKey(1), "?"));
    EXPECT_FALSE(cfg.Exists(fx::VaultPathKey(0)));
}
