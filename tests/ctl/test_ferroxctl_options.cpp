// SPDX-License-Identifier: Apache-2.0
// "--" ends ferroxctl's options wherever it stands: before the command name,
// among a command's options, and in the look for "--help" after a usage
// error.  Every word after it is a name, however it begins, so a file named
// "-report.txt" or "--overwrite" can be named, and a file named "--overwrite"
// never gives consent to replace.  ferroxctl runs as a real process.
#include "CtlProcess.h"

namespace {

using FerroxctlOptions = CtlProcessTest;

} // namespace

TEST_F(FerroxctlOptions, EncryptTakesEveryWordAfterTheEndOfOptionsAsAFile)
{
    Plain("notes.txt", "first notes");
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", vaultDir_, "--key", "Work", "notes.txt"}).code);
    const std::string before = ReadBytes(vault_ + "/notes.txt");
    Plain("notes.txt", "second notes");
    Plain("--overwrite", "a file of that name");
    Plain("-report.txt", "the report");

    // "--overwrite" after "--" is a file: it is encrypted, and the vault's
    // notes.txt is kept as no consent was given.
    const CtlRun r = Ctl({"encrypt", "--vault", vaultDir_, "--key", "Work", "--", "--overwrite", "notes.txt"});
    EXPECT_EQ(1, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("notes.txt")) << r.err;
    EXPECT_EQ(before, ReadBytes(vault_ + "/notes.txt"));
    EXPECT_EQ("first notes", Opened("notes.txt"));
    EXPECT_EQ("a file of that name", Opened("--overwrite"));

    // A name beginning with "-": an unknown option without "--", a file after it.
    const CtlRun refused = Ctl({"encrypt", "--vault", vaultDir_, "--key", "Work", "-report.txt"});
    EXPECT_EQ(2, refused.code) << refused.err;
    EXPECT_FALSE(Exists(vault_ + "/-report.txt"));
    const CtlRun named = Ctl({"encrypt", "--vault", vaultDir_, "--key", "Work", "--", "-report.txt"});
    EXPECT_EQ(0, named.code) << named.err;
    EXPECT_EQ("the report", Opened("-report.txt"));

    // Options still count before "--", and a second "--" is a name.
    Plain("--", "two dashes");
    const CtlRun second = Ctl({"encrypt", "--overwrite", "--vault", vaultDir_, "-k", "Work", "--", "--", "notes.txt"});
    EXPECT_EQ(0, second.code) << second.err;
    EXPECT_EQ("second notes", Opened("notes.txt"));
    EXPECT_EQ("two dashes", Opened("--"));
}

TEST_F(FerroxctlOptions, DecryptTakesEveryWordAfterTheEndOfOptionsAsAName)
{
    Plain("notes.txt", "the notes");
    Plain("--overwrite", "a file of that name");
    Plain("-report.txt", "the report");
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", vaultDir_, "--key", "Work", "--", "notes.txt", "--overwrite",
                      "-report.txt"})
                     .code);
    WriteBytes(out_ + "/notes.txt", "kept");

    const CtlRun r = Ctl({"decrypt", "--vault", vaultDir_, "--out", outDir_, "--", "-report.txt", "--overwrite",
                       "notes.txt"});
    EXPECT_EQ(1, r.code) << r.err;   // notes.txt is there and no consent was given
    EXPECT_EQ("the report", ReadBytes(out_ + "/-report.txt"));
    EXPECT_EQ("a file of that name", ReadBytes(out_ + "/--overwrite"));
    EXPECT_EQ("kept", ReadBytes(out_ + "/notes.txt"));

    const CtlRun refused = Ctl({"decrypt", "--vault", vaultDir_, "--out", outDir_, "--overwrite", "-report.txt"});
    EXPECT_EQ(2, refused.code) << refused.err;
}

// The words before the command name: "--" ends the common options there
// too, so the word after it is the command, whatever it looks like.
TEST_F(FerroxctlOptions, TheEndOfOptionsBeforeTheCommandName)
{
    Plain("a.txt", "a");
    const CtlRun encrypt = Ctl({"--quiet", "--", "encrypt", "--vault", vaultDir_, "--key", "Work", "a.txt"});
    EXPECT_EQ(0, encrypt.code) << encrypt.err;
    EXPECT_EQ("a", Opened("a.txt"));

    const CtlRun version = Ctl({"--", "--version"});
    EXPECT_EQ(2, version.code) << version.out;
    EXPECT_NE(std::string::npos, version.err.find("unknown command '--version'")) << version.err;
    EXPECT_EQ("", version.out);
}

// After a usage error "--help" among the options still shows the help; a
// "--help" after "--" is a name and the usage error stands.
TEST_F(FerroxctlOptions, HelpAfterAUsageErrorIsLookedForBeforeTheEndOfOptionsOnly)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        bool help;
    };
    const Case cases[] = {
        {{"encrypt", "--bogus", "--help"}, 0, true},
        {{"encrypt", "--bogus", "-h"}, 0, true},
        {{"encrypt", "--bogus", "--", "--help"}, 2, false},
        {{"decrypt", "--out", outDir_, "--bogus", "--", "-h"}, 2, false},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        const CtlRun r = Ctl(c.args);
        EXPECT_EQ(c.code, r.code) << r.err;
        EXPECT_EQ(c.help, r.out.rfind("Usage: ferroxctl ", 0) == 0) << r.out;
        EXPECT_EQ(!c.help, r.err.find("unknown option '--bogus'") != std::string::npos) << r.err;
    }
}

// Key names are operands as well: a name beginning with "-" is given after "--".
TEST_F(FerroxctlOptions, AKeyNameBeginningWithADash)
{
    const CtlRun refused = Ctl({"keys", "create", "--generated", "-Home"});
    EXPECT_EQ(2, refused.code) << refused.err;
    const CtlRun made = Ctl({"keys", "create", "--generated", "--", "-Home"});
    ASSERT_EQ(0, made.code) << made.err;
    const CtlRun list = Ctl({"keys", "list"});
    EXPECT_NE(std::string::npos, list.out.find("-Home")) << list.out;
    const CtlRun exported = Ctl({"keys", "export", "--", "-Home", "-home.ini"});
    EXPECT_EQ(0, exported.code) << exported.err;
    EXPECT_TRUE(Exists(work_ + "/-home.ini"));
}
