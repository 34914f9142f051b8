// SPDX-License-Identifier: Apache-2.0
// The hand-over message between two starts of the window program: what a
// running window takes and what it refuses whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/HandOver.h"

namespace {

// Checks the hand-over message as bytes, and the socket's name and folder as plain strings, so no
// socket is opened. Head and Paths put messages together by hand, a fixed head and then paths that
// each end in a NUL, which lets the parser be judged without relying on the encoder. The encoder
// is then checked through the parser, and with input that it must answer with an empty string.
std::string Head() { return fx::kHandOverHead; }
std::string Paths(const std::vector<std::string>& paths)
{
    // The NUL goes in as a string of length one, because the literal "\0" would append nothing.
    std::string s;
    for (const auto& p : paths)
        s += p + std::string(1, '\0');
    return s;
}

} // namespace

TEST(HandOver, ParseTakesWellFormedMessagesAndRefusesTheRestWhole)
{
    // Holds exactly kHandOverMaxPaths short paths, "/f0", "/f1" and so on, so the message is taken
    // as it stands and refused once "/g" is added.
    const std::string many = [] {
        std::string s = Head();
        for (size_t i = 0; i < fx::kHandOverMaxPaths; ++i)
            s += "/f" + std::to_string(i) + std::string(1, '\0');
        return s;
    }();
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"no paths: come to the front", Head(), true, {}},
        {"one path", Head() + Paths({"/home/a/notes.txt"}), true, {"/home/a/notes.txt"}},
        {"paths in their order, spaces and newlines kept",
         Head() + Paths({"/b c", "/a\nb", "/x/\xC3\xA9"}), true, {"/b c", "/a\nb", "/x/\xC3\xA9"}},
        {"empty", "", false, {}},
        {"garbage", "GET / HTTP/1.1\r\n\r\n", false, {}},
        {"another version", "theFerrox hand-over 2\n" + Paths({"/a"}), false, {}},
        {"the head without its newline", "theFerrox hand-over 1", false, {}},
        {"a relative path", Head() + Paths({"/a", "notes.txt"}), false, {}},
        {"an empty path", Head() + Paths({"/a", ""}), false, {}},
        {"the last path without its NUL", Head() + Paths({"/a"}) + "/b", false, {}},
        {"as many paths as allowed", many, true, {}},
        {"one path too many", many + Paths({"/g"}), false, {}},
        {"one byte more than 1 MiB", Head() + "/" + std::string(fx::kHandOverMaxBytes - Head().size(), 'x'), false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fx::HandOverMessage m = fx::ParseHandOver(c.bytes);
        EXPECT_EQ(c.ok, m.ok) << m.refusal;
        // A refused message must give no paths at all, not even those before the fault: "/a"
        // followed by "notes.txt" gives neither.
        if (!m.ok)
            EXPECT_TRUE(m.paths.empty());
        else if (c.bytes == many)
            EXPECT_EQ(fx::kHandOverMaxPaths, m.paths.size());
        else
            EXPECT_EQ(c.paths, m.paths);
    }
}

TEST(HandOver, EncodeRoundTripsAndRefusesWhatParseWouldRefuse)
{
    const std::vector<std::string> paths = {"/home/a/b c.txt", "/tmp/x\ny"};
    const fx::HandOverMessage m = fx::ParseHandOver(fx::EncodeHandOver(paths));
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(paths, m.paths);
    EXPECT_EQ(Head(), fx::EncodeHandOver({}));
    EXPECT_EQ("", fx::EncodeHandOver({"relative"}));
    // The explicit length of 4 keeps the NUL inside the path; without it the string would end at
    // "/a" and be a good path.
    EXPECT_EQ("", fx::EncodeHandOver({std::string("/a\0b", 4)}));
    EXPECT_EQ("", fx::EncodeHandOver(std::vector<std::string>(fx::kHandOverMaxPaths + 1, "/a")));
    EXPECT_EQ("", fx::EncodeHandOver({"/" + std::string(fx::kHandOverMaxBytes, 'x')}));
}

TEST(HandOver, TheSocketIsNamedForTheUserTheDisplayAndTheHome)
{
    const std::string a = fx::HandOverSocketName(1000, ":0", "/home/ann");
    // The colon of ":0" appears as an underscore.
    EXPECT_EQ(0u, a.find("theferrox-1000-_0-"));
    EXPECT_EQ(a.size(), std::string("theferrox-1000-_0-").size() + 16 + 5);
    EXPECT_NE(a, fx::HandOverSocketName(1001, ":0", "/home/ann"));
    EXPECT_NE(a, fx::HandOverSocketName(1000, ":1", "/home/ann"));
    EXPECT_NE(a, fx::HandOverSocketName(1000, ":0", "/home/bob"));
    EXPECT_EQ(a, fx::HandOverSocketName(1000, ":0", "/home/ann"));
    // No character of the display makes a folder or leaves the name.
    const std::string odd = fx::HandOverSocketName(0, "../x/" + std::string(200, 'd'), "/");
    EXPECT_EQ(std::string::npos, odd.find('/'));
    // A Unix socket address has only about a hundred bytes for folder and name together, so this
    // display of 205 characters has to be shortened.
    EXPECT_LT(odd.size(), 80u);

    EXPECT_EQ("/run/user/1000", fx::HandOverFolder("/run/user/1000", 1000));
    EXPECT_EQ("/tmp/theferrox-1000", fx::HandOverFolder("", 1000));
    // A relative folder is passed over just as an empty one is.
    EXPECT_EQ("/tmp/theferrox-7", fx::HandOverFolder("relative/dir", 7));
}
