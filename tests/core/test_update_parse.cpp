// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/config.h>
#include <wx/filefn.h>

#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"
#include "core/info/UpdateCheck.h"
#include "support/TempDir.h"

// Checks how a version number is read from a page's bytes and how site addresses are built from a
// keychain file. The parser tests pass a pointer and a size, so the text needs no terminator and
// may hold NUL bytes. The host test writes small keychain files in a temporary folder and compares
// the host and the full addresses built from it.
TEST(ParseVersionPage, ReadsTheThreeCharactersAfterTitle)
{
    struct Case {
        const char* what;
        std::string page;
        int version;
    };
    const std::string head = "<html><head><";
    // The character after the marker is skipped, then at most three are read as a number that ends
    // at the first non-digit: "1234" gives 123, "1.3" gives 1. A leading blank or sign uses up one
    // of the three, so "-99" still fits whole.
    const Case cases[] = {
        {"newer", head + "title>103</title></head></html>", 103},
        {"two-digit minor", head + "title>110</title>", 110},
        {"major 2", head + "title>200</title>", 200},
        {"same as ours", head + "title>102</title>", 102},
        {"two digits", head + "title>99</title>", 99},
        {"dotted stops at the dot", head + "title>1.3</title>", 1},
        {"only three digits count", head + "title>1234</title>", 123},
        {"capitals are no marker", head + "TITLE>103</TITLE>", 0},
        {"no marker", "<html><body>103</body></html>", 0},
        {"marker at the very end", "<title", 0},
        {"marker and one character at the end", "<title>", 0},
        {"text cut at the end of data", "<title>10", 10},
        {"the skipped character is anything", "titleX105", 105},
        {"first marker wins", "<title>abc</title><title>105", 0},
        {"leading blanks", "<title> 10</title>", 10},
        {"sign", "<title>-99</title>", -99},
        {"plus sign", "<title>+50</title>", 50},
        {"not a number", "<title>v1.3</title>", 0},
        {"empty page", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.version, fx::ParseVersionPage(c.page.data(), c.page.size())) << c.what;
}

TEST(ParseVersionPage, LooksOnlyWithinTheGivenBytes)
{
    // A NUL before the marker does not hide it, and bytes beyond `size` are not read.
    const std::string page("\0\0<title>107</title>", 20);
    // The explicit length of 20 keeps the two leading NULs, where a plain literal would end at the
    // first.
    EXPECT_EQ(107, fx::ParseVersionPage(page.data(), page.size()));
    const std::string cut = "<title>107";
    // Eight bytes end after "<title>1", so only the 1 counts; five end inside the marker, so none
    // is found.
    EXPECT_EQ(1, fx::ParseVersionPage(cut.data(), 8));
    EXPECT_EQ(0, fx::ParseVersionPage(cut.data(), 5));
}

// The host comes from the keychain file named, not from whichever keychain
// the process has installed; without a file or an entry the default is used,
// and reading it writes nothing.
TEST(SiteHost, ComesFromTheNamedKeychainFile)
{
    TempDir dir;
    const wxString installed = dir / "installed.conf";
    WriteBytes(installed, "[General]\nsiteHost=installed.example\n");
    fx::InstalledKeychain keychain;
    keychain.Install(installed);

    const wxString named = dir / "Ferrox.conf";
    WriteBytes(named, "[General]\nsiteHost=127.0.0.1:8080\n");
    EXPECT_EQ("127.0.0.1:8080", fx::SiteHost(named));
    EXPECT_EQ("https://127.0.0.1:8080/ferrox/macVer.html", fx::SiteUrl(named, fx::kVersionPagePath));
    EXPECT_EQ("https://127.0.0.1:8080/", fx::SiteUrl(named, fx::kHomePagePath));

    const wxString plain = dir / "plain.conf";
    WriteBytes(plain, "[General]\nposX=1\n");
    const wxString fallback = fx::SiteHost(plain);
    EXPECT_FALSE(fallback.empty());
    // A host taken from the installed keychain instead of the named file would show up here.
    EXPECT_NE("installed.example", fallback);
    EXPECT_EQ(fallback, fx::SiteHost(dir / "missing.conf"));
    EXPECT_EQ(fallback, fx::SiteHost(wxString()));
    EXPECT_EQ("https://" + fallback + "/tour.php", fx::SiteUrl(plain, fx::kTourPath));
    EXPECT_EQ("[General]\nposX=1\n", ReadBytes(plain));
    EXPECT_FALSE(wxFileExists(dir / "missing.conf"));

    // Set returns the previously installed config, which the caller then owns and must delete.
    delete wxConfigBase::Set(nullptr);
}
