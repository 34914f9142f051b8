// SPDX-License-Identifier: Apache-2.0
// The keychain file: which file is chosen, how it is read, and that it is
// written owner-only into a folder that is created when missing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/utils.h>

#include "core/config/StartupDir.h"
#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"
#include "support/KeychainText.h"
#include "support/TempDir.h"

namespace {

int ModeOf(const wxString& path)
{
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Each test gets its own HOME and working directory, and no keychain installed.
class KeychainTest : public ::testing::Test {
protected:
    // The old values are taken before anything is changed, because TearDown puts exactly these
    // back. Only the two bare folders are made here: a test that needs the Library folders creates
    // them through WriteUserFile or MakeDir.
    void SetUp() override
    {
        oldCwd_ = wxGetCwd();
        wxGetEnv("HOME", &oldHome_);
        // With a fixed mask of 022 an ordinary new file would come out as 0644, so a mode of 0600
        // found later was set by the writer and not by the shell that started the tests.
        oldUmask_ = ::umask(022);
        ASSERT_TRUE(MakeDir(Home()));
        ASSERT_TRUE(MakeDir(Work()));
        wxSetEnv("HOME", Home());
        ASSERT_TRUE(wxSetWorkingDirectory(Work()));
    }

    void TearDown() override
    {
        // Set hands back the configuration installed until now, and the caller owns it. After a
        // test that already called Exit this is null, and deleting null does nothing.
        delete wxConfigBase::Set(nullptr);
        // The process leaves the temporary folder here, before root_ is destroyed.
        wxSetWorkingDirectory(oldCwd_);
        wxSetEnv("HOME", oldHome_);
        ::umask(oldUmask_);
    }

    wxString Home() const { return root_ / "home"; }
    wxString Work() const { return root_ / "work"; }
    wxString SupportDir() const { return Home() + "/Library/Application Support"; }
    wxString UserFile() const { return SupportDir() + "/Ferrox.conf"; }
    wxString ProgramFile() const { return Work() + "/Ferrox.conf"; }

    // Replaces the whole per-user file. Called while a keychain is open, it plays another program
    // that writes the file behind the window's back.
    void WriteUserFile(const std::string& ini)
    {
        ASSERT_TRUE(MakeDir(SupportDir()));
        WriteBytes(UserFile(), ini);
    }

    // Deletes the installed keychain as the toolkit's exit processing does.
    static void Exit() { delete wxConfigBase::Set(nullptr); }

    // Declared before keychain_, so it is destroyed after it and the folder outlasts the keychain
    // that points into it.
    TempDir root_;
    fx::InstalledKeychain keychain_;

private:
    wxString oldCwd_, oldHome_;
    mode_t oldUmask_ = 022;
};

TEST_F(KeychainTest, ProgramFolderFileWinsOnlyWhenItIsARegularFile)
{
    enum class InWork { Nothing, File, Directory };
    struct Case {
        const char* what;
        InWork inWork;
        bool moved;
        long sizeX;  // tells which file was read
    };
    const Case cases[] = {
        {"nothing in the working directory", InWork::Nothing, false, 111},
        {"a regular file in the working directory", InWork::File, true, 222},
        {"a directory of that name", InWork::Directory, false, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a folder of its own, so a file or directory made for one case cannot be
        // found by the next.
        TempDir work;
        ASSERT_TRUE(wxSetWorkingDirectory(work.Path()));
        WriteUserFile("[General]\nsizeX=111\n");
        if (c.inWork == InWork::File) {
            WriteBytes(work / "Ferrox.conf", "[General]\nsizeX=222\n");
        } else if (c.inWork == InWork::Directory) {
            ASSERT_TRUE(MakeDir(work / "Ferrox.conf"));
        }

        // Open answers whether the working directory's file was taken, not whether opening worked:
        // it gives false while the per-user file is in use.
        EXPECT_EQ(c.moved, keychain_.Open());
        ASSERT_NE(keychain_.Config(), nullptr);
        // Passing false asks only for the configuration already installed; the default would
        // create one on demand and hide a missing installation.
        EXPECT_EQ(wxConfigBase::Get(false), keychain_.Config());
        EXPECT_EQ((c.moved ? work / "Ferrox.conf" : UserFile()).utf8_string(),
                  keychain_.Path().utf8_string());
        // The fallback 560 stands in neither file, so the three outcomes can be told apart: 111 is
        // the user's file, 222 the program folder's, 560 an entry that was not read.
        EXPECT_EQ(c.sizeX, keychain_.Config()->ReadLong(fx::kSizeXKey, 560));
        Exit();
    }
}

TEST_F(KeychainTest, ReadingGivesDefaultsAndNeverCreatesEntries)
{
    const std::string ini = "[General]\nsizeX=wide\nposX=-3000\n";
    WriteUserFile(ini);
    keychain_.Open();
    wxConfigBase* cfg = keychain_.Config();

    EXPECT_EQ(560, cfg->ReadLong(fx::kSizeXKey, 560));   // not a number
    EXPECT_EQ(580, cfg->ReadLong(fx::kSizeYKey, 580));   // missing
    EXPECT_EQ(-3000, cfg->ReadLong(fx::kPosXKey, 10));   // used as stored
    EXPECT_EQ("", cfg->Read(fx::kVaultDirKey, wxString()));
    EXPECT_EQ(0, cfg->ReadLong(fx::kNumVaultsKey, 0));
    // The toolkit's configuration can be told to record defaults as it hands them out; these
    // checks fail if a mere read left an entry behind.
    EXPECT_FALSE(cfg->HasEntry(fx::kSizeYKey));
    EXPECT_FALSE(cfg->HasEntry(fx::kNumVaultsKey));

    // Untouched, the file is not rewritten at all.
    Exit();
    EXPECT_EQ(ini, ReadBytes(UserFile()));

    // Rewritten for another change, it still holds nothing that was only read.
    keychain_.Open();
    // curVault is read just before the change so that the final text can prove its absence.
    keychain_.Config()->ReadLong(fx::kCurVaultKey, 0);
    EXPECT_TRUE(keychain_.Change([](fx::ConfigDocument& doc) { return doc.WriteLong(fx::kPosYKey, 20); }).ok());
    Exit();
    // The text is compared whole: the unusable "sizeX=wide" stays as it was, and posY is the only
    // new line.
    EXPECT_EQ("[General]\nsizeX=wide\nposX=-3000\nposY=20\n", ReadBytes(UserFile()));
}

TEST_F(KeychainTest, StringsExpandEnvironmentVariablesUnlessReadVerbatim)
{
    WriteUserFile(KeychainText()
                      .General()
                      .Entry("vaultDir", "$HOME/Dropbox/Ferrox")
                      .Group("KeyManager/Key0")
                      .Entry("name", "${HOME}x")
                      .Entry("password", "pw$HOME"));
    keychain_.Open();
    wxConfigBase* cfg = keychain_.Config();

    EXPECT_EQ((Home() + "/Dropbox/Ferrox").utf8_string(),
              cfg->Read(fx::kVaultDirKey, wxString()).utf8_string());
    EXPECT_EQ((Home() + "x").utf8_string(), cfg->Read(fx::KeyNameKey(0), wxString()).utf8_string());

    struct Case { wxString key; const char* stored; };
    const Case verbatim[] = {
        {fx::kVaultDirKey, "$HOME/Dropbox/Ferrox"},
        {fx::KeyNameKey(0), "${HOME}x"},
        {fx::KeyPasswordKey(0), "pw$HOME"},
    };
    // An ordinary read would turn "pw$HOME" into another password, so passwords, and texts that
    // are to be compared or written back as stored, depend on this way of reading.
    for (const Case& c : verbatim)
        EXPECT_EQ(c.stored, fx::ReadVerbatim(cfg, c.key, wxString()).utf8_string()) << c.key;

    // Reading verbatim leaves expansion switched on for everybody else.
    EXPECT_TRUE(cfg->IsExpandingEnvVars());
    EXPECT_EQ((Home() + "/Dropbox/Ferrox").utf8_string(),
              cfg->Read(fx::kVaultDirKey, wxString()).utf8_string());
}

TEST_F(KeychainTest, NewKeychainIsOwnerOnlyInACreatedFolder)
{
    // SetUp makes only the bare home folder, so the folders leading to the keychain are really
    // missing here.
    ASSERT_FALSE(wxDirExists(Home() + "/Library"));
    EXPECT_FALSE(keychain_.Open());
    // Opening alone writes nothing.
    EXPECT_FALSE(wxDirExists(Home() + "/Library"));

    // No file was there when the keychain was opened, so this change may create it, along with its
    // folders. A file that was there at opening and has since gone is treated differently, as
    // AVanishedKeychainIsNotRecreatedByAChange shows.
    EXPECT_TRUE(keychain_.Change([](fx::ConfigDocument& doc) { return doc.WriteLong(fx::kSizeXKey, 600); }).ok());
    Exit();

    ASSERT_TRUE(wxFileExists(UserFile()));
    EXPECT_EQ(0600, ModeOf(UserFile()));
    EXPECT_EQ(0700, ModeOf(SupportDir()));
    EXPECT_NE(std::string::npos, ReadBytes(UserFile()).find("sizeX=600"));
}

TEST_F(KeychainTest, RewritingTightensAnOpenKeychain)
{
    struct Case { const char* what; bool programFolder; };
    const Case cases[] = {{"per-user file", false}, {"program-folder file", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString path = c.programFolder ? ProgramFile() : UserFile();
        if (!c.programFolder) {
            ASSERT_TRUE(MakeDir(SupportDir()));
        }
        WriteBytes(path, "[General]\nposX=5\n");
        // The mode is set outright, so both files start out readable by everyone and the 0600
        // below can only come from the rewrite.
        ASSERT_EQ(0, ::chmod(path.fn_str(), 0644));

        EXPECT_EQ(c.programFolder, keychain_.Open());
        EXPECT_TRUE(keychain_.Change([](fx::ConfigDocument& doc) { return doc.WriteLong(fx::kPosXKey, 7); }).ok());
        EXPECT_EQ(0600, ModeOf(path));
        EXPECT_NE(std::string::npos, ReadBytes(path).find("posX=7"));
        Exit();
        // The file goes after each case, since one left in the program folder would win over the
        // user's at the next Open.
        wxRemoveFile(path);
    }
}

TEST_F(KeychainTest, TheInstalledKeychainNeverSavesByItselfAndSavesOnlyItsChange)
{
    WriteUserFile("[General]\nposY=100\n");
    keychain_.Open();
    // This write reaches only the configuration in memory. A file configuration of the toolkit
    // normally saves such a write when it is deleted, which here would overwrite the key added
    // below.
    keychain_.Config()->Write(fx::kPosYKey, 42);
    // Another program adds a key meanwhile.
    const std::string withKey = KeychainText()
                                    .General()
                                    .Entry("posY", "100")
                                    .NumKeys(1)
                                    .Group("KeyManager/Key0")
                                    .Entry("name", "K")
                                    .Entry("password", "p");
    WriteUserFile(withKey);
    Exit();  // the toolkit deletes the configuration: nothing is written
    EXPECT_EQ(withKey, ReadBytes(UserFile()));

    keychain_.Open();
    // The file now differs from what Open read: posX=7 is new, while the key part is cut from the
    // earlier text and stays the same.
    WriteUserFile(KeychainText().General().Entry("posY", "100").Entry("posX", "7").Bytes() +
                  withKey.substr(withKey.find("[KeyManager]")));
    EXPECT_TRUE(keychain_.Change([](fx::ConfigDocument& doc) { return doc.WriteLong(fx::kPosYKey, 42); }).ok());
    Exit();
    // All three must be present: posY=42 from this change, posX=7 from the other writer and the
    // key K. A change applied to the copy read at Open would lose posX.
    const std::string now = ReadBytes(UserFile());
    EXPECT_NE(std::string::npos, now.find("posY=42")) << now;
    EXPECT_NE(std::string::npos, now.find("posX=7")) << now;
    EXPECT_NE(std::string::npos, now.find("name=K")) << now;
}

// A window's change (its vault list, its geometry at exit) never brings back
// a keychain that was there when it was read and has gone since.
TEST_F(KeychainTest, AVanishedKeychainIsNotRecreatedByAChange)
{
    WriteUserFile("[General]\nposY=100\n");
    keychain_.Open();
    ASSERT_TRUE(wxRemoveFile(UserFile()));
    const fx::ConfigResult r =
        keychain_.Change([](fx::ConfigDocument& doc) { return doc.WriteLong(fx::kPosYKey, 42); });
    EXPECT_EQ(fx::ConfigStatus::Vanished, r.status);
    EXPECT_FALSE(wxFileExists(UserFile()));
    Exit();
}

TEST_F(KeychainTest, StartedInsideTheBundleUsesTheKeychainBesideIt)
{
    const wxString apps = root_ / "Apps";
    const wxString macos = apps + "/theFerrox.app/Contents/MacOS";
    const wxString exe = macos + "/theFerrox";
    ASSERT_TRUE(MakeDir(macos));
    // The values tell the files apart: 700 is beside the bundle, 111 is the user's own.
    WriteBytes(apps + "/Ferrox.conf", "[General]\nsizeX=700\n");
    WriteUserFile("[General]\nsizeX=111\n");

    struct Case {
        const char* what;
        wxString start;
        bool changed;
        wxString cwd;
    };
    // Only a start from the executable's own folder or from "/" moves the process to the folder
    // that holds the bundle. Any other working directory is left alone, even one inside the bundle
    // such as Contents.
    const Case cases[] = {
        {"from Contents/MacOS", macos, true, apps},
        {"from the root folder", "/", true, apps},
        {"from elsewhere", Work(), false, Work()},
        {"from the bundle's Contents", apps + "/theFerrox.app/Contents", false,
         apps + "/theFerrox.app/Contents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, because the case before may have moved the process.
        ASSERT_TRUE(wxSetWorkingDirectory(c.start));
        EXPECT_EQ(c.changed, fx::ApplyBundleWorkingDirectory(exe));
        EXPECT_EQ(c.cwd.utf8_string(), wxGetCwd().utf8_string());
    }

    // Back at the bundle's parent: the keychain beside the bundle is chosen.
    ASSERT_TRUE(wxSetWorkingDirectory(macos));
    // This has to come before Open, which looks for the program folder's keychain in the working
    // directory.
    ASSERT_TRUE(fx::ApplyBundleWorkingDirectory(exe));
    EXPECT_TRUE(keychain_.Open());
    EXPECT_EQ(700, keychain_.Config()->ReadLong(fx::kSizeXKey, 560));
}

// A program-folder keychain that cannot be used never keeps the user from
// their own: the per-user file is read and saved, and the notice names the
// file passed over and why.  ferroxctl's rule passes it over alike.
TEST_F(KeychainTest, AProgramFolderKeychainThatCannotBeUsedGivesWayToTheUsersOwn)
{
    enum class Make { Fifo, NotUtf8, Twice, Good };
    struct Case {
        const char* what;
        Make make;
        const char* problem;  // "" when the program-folder file is used
    };
    const Case cases[] = {
        {"a named pipe", Make::Fifo, "is not a regular file"},
        {"bytes that are not UTF-8", Make::NotUtf8, "is not valid UTF-8 (line 2)"},
        {"an entry given twice", Make::Twice, "holds a group or an entry twice (line 3)"},
        {"a keychain that reads well", Make::Good, ""},
    };
    WriteUserFile("[General]\nsizeX=111\n");
    ASSERT_TRUE(MakeDir(Work() + "/theFerrox.app"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.make) {
        case Make::Fifo:
            // Opening a pipe for reading normally waits for a writer, so the kind of file must be
            // found out first; otherwise the test would hang and not merely fail.
            ASSERT_EQ(0, ::mkfifo(ProgramFile().fn_str(), 0600));
            break;
        case Make::NotUtf8:
            WriteBytes(ProgramFile(), "[General]\nsizeX=2\xff\n");
            break;
        case Make::Twice:
            WriteBytes(ProgramFile(), "[General]\nsizeX=222\nsizeX=223\n");
            break;
        case Make::Good:
            WriteBytes(ProgramFile(), "[General]\nsizeX=222\n");
            break;
        }
        // An empty problem marks the case whose program-folder file is used; it then expects no
        // notice, and otherwise the full text, which names both files.
        const bool used = *c.problem == '\0';
        const wxString notice = used ? wxString()
                                     : "The keychain in the program folder, " + ProgramFile() + ", " + c.problem
                                           + ". Your own keychain, " + UserFile() + ", is used instead.";

        EXPECT_EQ(used, keychain_.Open());
        EXPECT_EQ((used ? ProgramFile() : UserFile()).utf8_string(), keychain_.Path().utf8_string());
        EXPECT_EQ(used ? 222 : 111, keychain_.Config()->ReadLong(fx::kSizeXKey, 560));
        EXPECT_EQ(used ? "" : "Keychain Not Used", keychain_.StartNotice().caption);
        EXPECT_EQ(notice.utf8_string(), keychain_.StartNotice().text.utf8_string());
        if (!used) {
            // Saves reach the user's file, and a reload stays with it.
            EXPECT_TRUE(keychain_.Change([](fx::ConfigDocument& doc) { return doc.WriteLong(fx::kPosXKey, 9); }).ok());
            EXPECT_NE(std::string::npos, ReadBytes(UserFile()).find("posX=9"));
            keychain_.Reload();
            EXPECT_EQ(UserFile().utf8_string(), keychain_.Path().utf8_string());
        }

        wxString said;
        EXPECT_EQ((used ? ProgramFile() : UserFile()).utf8_string(),
                  fx::CommandLineKeychainPath("", Work() + "/ferroxctl", &said).utf8_string());
        EXPECT_EQ(notice.utf8_string(), said.utf8_string());
        Exit();
        // The name must be free again: mkfifo fails on an existing file, and so would making the
        // directory at the end.
        ASSERT_EQ(0, ::unlink(ProgramFile().fn_str()));
    }

    // A directory of that name is no keychain: passed over without a word.
    ASSERT_TRUE(MakeDir(ProgramFile()));
    EXPECT_FALSE(keychain_.Open());
    EXPECT_TRUE(keychain_.StartNotice().empty());
}

// Move Keychain never puts a keychain where the system or other users keep
// their files, for every user, root included.
TEST_F(KeychainTest, FoldersOfTheSystemOrOfOthersAreRefused)
{
    const bool root = ::geteuid() == 0;
    const wxString link = root_ / "lib-link";
    // The link lies in the test's own folder but leads to a system folder, so the answer must come
    // from the folder it leads to.
    ASSERT_EQ(0, ::symlink("/usr/lib", link.fn_str()));
    enum class Owner { Me, Nobody };
    struct Case {
        const char* what;
        wxString folder;  // empty: a new folder of this test
        // Applied only to the new folders made for a case; the 0 beside a named folder is never
        // used.
        int mode;
        Owner owner;
        wxString problem;
    };
    // Write permission for anyone but the owner decides: 0755 passes, 0775 lets the group write,
    // 0757 lets everyone write, and the sticky bit in 01777 is no excuse.
    const Case cases[] = {
        {"my own folder", "", 0755, Owner::Me, ""},
        {"my own private folder", "", 0700, Owner::Me, ""},
        {"writable by the group", "", 0775, Owner::Me, fx::SharedFolderReason()},
        {"writable by everyone", "", 0757, Owner::Me, fx::SharedFolderReason()},
        {"sticky and writable by everyone", "", 01777, Owner::Me, fx::SharedFolderReason()},
        {"another user's", "", 0755, Owner::Nobody, fx::OthersFolderReason("nobody")},
        {"an installed package's", "/usr/lib", 0, Owner::Me, fx::SystemFolderReason()},
        {"a link to one", link, 0, Owner::Me, fx::SystemFolderReason()},
        {"under /opt", "/opt", 0, Owner::Me, fx::SystemFolderReason()},
        {"a folder that is not there", root_ / "gone", 0, Owner::Me, fx::UnknownFolderReason(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner == Owner::Nobody && !root)
            continue;  // only root gives a folder away
        TempDir made;
        const wxString folder = c.folder.empty() ? made.Path() : c.folder;
        if (c.folder.empty()) {
            ASSERT_EQ(0, ::chmod(folder.fn_str(), c.mode));
            if (c.owner == Owner::Nobody) {
                ASSERT_EQ(0, ::chown(folder.fn_str(), 65534, 65534));
            }
        }
        EXPECT_EQ(c.problem.utf8_string(), fx::SystemFolderProblem(folder).utf8_string());
        if (c.folder.empty() && c.owner == Owner::Nobody) {
            // The folder is given back to the user running the test before the case's TempDir is
            // destroyed.
            ASSERT_EQ(0, ::chown(folder.fn_str(), ::geteuid(), ::getegid()));
        }
    }
}

// Move itself refuses such a folder: nothing is written there and the
// user's keychain stays where it was, in use.
TEST_F(KeychainTest, MoveLeavesAFolderOthersMayWriteAlone)
{
    WriteUserFile("[General]\nsizeX=111\n");
    ASSERT_EQ(0, ::chmod(Work().fn_str(), 0777));
    EXPECT_FALSE(keychain_.Open());
    wxString reason;
    EXPECT_EQ(fx::MoveResult::SystemFolder, keychain_.Move(&reason));
    EXPECT_EQ(fx::SharedFolderReason().utf8_string(), reason.utf8_string());
    // The message is built from its arguments alone, so a made-up folder will do.
    EXPECT_EQ("The keychain cannot be moved to /x: " + fx::SharedFolderReason() + ". It stays where it was.",
              fx::MoveRefusal(fx::MoveResult::SystemFolder, "/x", reason));
    EXPECT_FALSE(wxFileExists(ProgramFile()));
    EXPECT_EQ("[General]\nsizeX=111\n", ReadBytes(UserFile()));
    EXPECT_EQ(UserFile().utf8_string(), keychain_.Path().utf8_string());
    ASSERT_EQ(0, ::chmod(Work().fn_str(), 0755));

    // Made private again, the same folder takes it.
    EXPECT_EQ(fx::MoveResult::Moved, keychain_.Move(&reason));
    EXPECT_TRUE(wxFileExists(ProgramFile()));
    EXPECT_FALSE(wxFileExists(UserFile()));
}

} // namespace
