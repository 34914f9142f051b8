// SPDX-License-Identifier: Apache-2.0
// Start-up and shutdown: the geometry read from the keychain and written
// back at exit, the keychain beside the bundle, and missing images.
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <spawn.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/snglinst.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "core/config/StartupDir.h"
#include "gui/dropFrame.h"
#include "gui/ferrox.h"
#include "core/config/Keychain.h"
#include "core/config/SharedConfig.h"
#include "core/config/KeychainKeys.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"
#include "gui/WindowPlacement.h"

namespace {

class StartupTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        MakeVault();
    }

    // The four geometry entries as the keychain file holds them ("" when absent).
    std::string Entry(const std::string& text, const std::string& key) const
    {
        const std::string head = "\n" + key + "=";
        const size_t at = text.find(head);
        if (at == std::string::npos)
            return "";
        const size_t start = at + head.size();
        return text.substr(start, text.find('\n', start) - start);
    }

    static int ModeOf(const wxString& path)
    {
        struct stat st {};
        return ::stat(path.fn_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
};

TEST_F(StartupTest, FirstStartOpensTheDefaultWindow)
{
    ferrox* app = TheApp();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->OnInit());
    frame = dynamic_cast<dropFrame*>(app->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    Pump();

    // The default size, unless the content needs more height.
    const int height = std::max(580, frame->GetMinSize().y);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(wxRect(10, 100, 560, height), frame->GetRect());
    EXPECT_FALSE(app->keychainMoved);
    EXPECT_NE(nullptr, wxImage::FindHandler(wxBITMAP_TYPE_PNG));
    EXPECT_NE(nullptr, wxImage::FindHandler(wxBITMAP_TYPE_JPEG));

    // The geometry reaches the file only at exit.
    EXPECT_EQ("", Entry(ReadBytes(KeychainPath()), "sizeX"));
    CloseProgram();
    const std::string text = ReadBytes(KeychainPath());
    EXPECT_EQ("560", Entry(text, "sizeX"));
    EXPECT_EQ(std::to_string(height - 55), Entry(text, "sizeY"));
    EXPECT_EQ("10", Entry(text, "posX"));
    EXPECT_EQ("100", Entry(text, "posY"));
    EXPECT_EQ(0600, ModeOf(KeychainPath()));
}

// The window never draws with OpenGL, so the toolkit starts without it: no
// GL driver is loaded (on a virtual display that would be the software
// renderer and its compiler), and the programs it starts are not told to do
// without GL (an empty setting is the toolkit's default).
TEST_F(StartupTest, TheToolkitStartsWithoutGlAndLeavesTheEnvironmentAlone)
{
    StartProgram();
    Pump();
    const char* gl = std::getenv("GDK_GL");
    EXPECT_TRUE(gl == nullptr || *gl == '\0') << gl;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        EXPECT_EQ(std::string::npos, line.find("_dri.so")) << line;
}

TEST_F(StartupTest, AtItsMinimumSizeTheFileListShowsFiveRows)
{
    WriteKeychain("[General]\nsizeX=100\nsizeY=40\n");
    StartProgram();
    Pump();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
    EXPECT_GE(frame->FileList()->RowsInView(), 5);
    Screenshot("main-window-minimum");

    // Nor can the user make it smaller.
    frame->SetSize(200, 200);
    Pump();
    EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
}

// Where the window opens for a stored geometry: the size between the minimum
// and the work area, the place kept while the title bar is on a display.
TEST_F(StartupTest, StoredGeometryIsKeptOnScreen)
{
    StartProgram();
    const wxSize minimum = frame->GetMinSize();
    CloseProgram();
    const wxRect area = wxDisplay(0u).GetClientArea();
    const auto centred = [&](int w, int h) {
        return wxRect(area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h);
    };
    const int tall = minimum.y + 40;

    struct Case {
        std::string ini;
        wxRect rect;
    };
    const Case cases[] = {
        // The stored height is the outer height less 55.
        {"sizeX=640\nsizeY=" + std::to_string(tall - 55) + "\nposX=30\nposY=40\n",
         wxRect(30, 40, 640, tall)},
        {"sizeX=wide\nsizeY=\nposX=7\n", wxRect(7, 100, 560, std::max(580, minimum.y))},
        {"sizeX=9000\nsizeY=9000\nposX=0\nposY=0\n", wxRect(0, 0, area.width, area.height)},
        {"sizeX=1\nsizeY=1\nposX=50\nposY=60\n", wxRect(50, 60, minimum.x, minimum.y)},
        // The title bar's lower part still on the display: left where it is.
        {"sizeX=600\nsizeY=" + std::to_string(tall - 55) + "\nposX=0\nposY=-20\n",
         wxRect(0, -20, 600, tall)},
        // Off every display, as after a monitor was unplugged.
        {"sizeX=600\nsizeY=" + std::to_string(tall - 55) + "\nposX=-3000\nposY=20\n",
         centred(600, tall)},
        {"sizeX=600\nsizeY=" + std::to_string(tall - 55) + "\nposX=0\nposY=-40\n",
         centred(600, tall)},
        {"sizeX=600\nsizeY=" + std::to_string(tall - 55) + "\nposX=5000\nposY=5000\n",
         centred(600, tall)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteKeychain("[General]\n" + c.ini);
        StartProgram();
        Pump();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(c.rect, frame->GetRect());
        CloseProgram();
    }
}

// While the window runs, a later start of the real program hands it its
// files through the socket and ends, opening no window of its own: the file
// is encrypted into the open vault with the key asked for (none was
// selected), which becomes the selected key.  A start without files only
// brings the window to the front; a folder handed over is refused as a
// dropped one is.
TEST_F(StartupTest, ALaterStartHandsItsFilesToTheRunningWindow)
{
    WriteKeychain("[KeyManager]\nnumKeys=2\n[KeyManager/Key0]\ntype=0\nname=Alpha\npassword=alpha-pw-1\n"
                  "[KeyManager/Key1]\ntype=0\nname=Beta\npassword=beta-pw-22\n");
    StartProgram();
    Pump();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ("", frame->FileList()->KeyList()->SelectedName());
    const wxString plain = Temp("handed over.txt");
    {
        std::ofstream(plain.fn_str()) << "from the file manager\n";
    }
    // The program as a file manager starts it; its exit status, or -1 when
    // it did not end within the time (it opened a window of its own).
    const auto later = [this](const std::vector<std::string>& args) {
        const std::string program = FERROX_BUNDLE_DIR "/Contents/MacOS/theFerrox";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return -2;
        int status = 0;
        // This window answers the hand-over meanwhile.
        if (PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30)))
            return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    };
    const auto mainWindows = [] {
        int count = 0;
        for (wxWindow* window : wxTopLevelWindows)
            count += dynamic_cast<dropFrame*>(window) && !window->IsBeingDeleted();
        return count;
    };
    const std::string entry = "handed\\ over.txt=Beta";
    const auto askedKey = [](wxSingleChoiceDialog* dialog) {
        EXPECT_EQ("Select Key", dialog->GetTitle());
        EXPECT_NE(nullptr, wxWindow::FindWindowByLabel("Select the key to encrypt the files with", dialog));
        dialog->SetSelection(1);  // Beta, after Alpha
        return wxID_OK;
    };
    FX_TEST_DIALOG(
        {
            EXPECT_EQ(0, later({std::string(plain.fn_str())}));
            for (int i = 0; i < 100 && ReadBytes(VaultDir() + "/vault.conf").find(entry) == std::string::npos; ++i)
                Pump(1);
        },
        ExpectDialog<wxSingleChoiceDialog>(askedKey, "the key question"));
    EXPECT_NE(std::string::npos, ReadBytes(VaultDir() + "/vault.conf").find(entry));
    EXPECT_TRUE(wxFileExists(VaultDir() + "/handed over.txt"));
    EXPECT_EQ("Beta", frame->FileList()->KeyList()->SelectedName());
    EXPECT_NE(-1, frame->FileList()->FindRow("handed over.txt"));
    EXPECT_EQ(1, mainWindows());

    // Without files: the running window comes to the front, no other opens.
    EXPECT_EQ(0, later({}));
    Pump();
    EXPECT_EQ(1, mainWindows());

    // A folder goes through the drop's checks: one that holds the vault is refused.
    FX_TEST_DIALOG(
        {
            EXPECT_EQ(0, later({std::string(Dropbox().fn_str())}));
            Pump();
        },
        ExpectError("Cannot Process",
                    "Cannot encrypt the folder " + Dropbox() + ": it holds the vault folder " + VaultDir()));
    EXPECT_EQ(1, mainWindows());
}

// Three starts: each reopens where the last one closed.  The exit writes only
// the geometry into the keychain as it is on disk then, so a change made
// meanwhile by another program stays.
TEST_F(StartupTest, GeometryRoundTripOverThreeStarts)
{
    StartProgram();
    Pump();
    const int tall = frame->GetMinSize().y + 60;
    const wxRect places[] = {wxRect(33, 44, 640, tall), wxRect(70, 80, 720, tall + 20)};
    frame->SetSize(places[0]);
    Pump();
    ASSERT_EQ(places[0], frame->GetRect());
    wxWeakRef<wxWindow> window(frame);
    EXPECT_TRUE(frame->Close());  // the close button: no question asked
    Pump();
    EXPECT_EQ(nullptr, window.get());
    frame = nullptr;
    CloseProgram();
    EXPECT_EQ(std::to_string(tall - 55), Entry(ReadBytes(KeychainPath()), "sizeY"));

    StartProgram();
    Pump();
    EXPECT_EQ(places[0], frame->GetRect());
    frame->SetSize(places[1]);
    Pump();
    // Another program changes the keychain while the window is open.
    ASSERT_TRUE(fx::ChangeConfigDocument(KeychainPath(), [](fx::ConfigDocument& doc, bool) {
                    doc.WriteLong(fx::kNumKeysKey, 1);
                    doc.WriteKey(fx::KeyNameKey(0), "Other");
                    return true;
                }).ok());
    CloseProgram();
    const std::string text = ReadBytes(KeychainPath());
    EXPECT_NE(std::string::npos, text.find("name=Other")) << text;
    EXPECT_EQ("720", Entry(text, "sizeX"));
    EXPECT_EQ(std::to_string(tall + 20 - 55), Entry(text, "sizeY"));
    EXPECT_EQ(0600, ModeOf(KeychainPath()));

    StartProgram();
    Pump();
    EXPECT_EQ(places[1], frame->GetRect());
    Screenshot("main-window");
}

// A keychain with CRLF line ends (saved by an editor of another system)
// keeps every line the window does not change, byte for byte, through a
// start and a quit; the geometry lines it rewrites keep their line end.
TEST_F(StartupTest, ACrlfKeychainKeepsTheLinesTheWindowDidNotChange)
{
    const std::vector<std::string> kept = {
        "; saved elsewhere",
        "[General]",
        "siteHost=127.0.0.1:9",
        "custom  =  spaced  ",
        "",
        "[KeyManager]",
        "numKeys=1",
        "[KeyManager/Key0]",
        "type=0",
        "name=Crlf",
        "password=secret",
        "[Foreign]",
        "x = \"quoted\"",
    };
    std::string text;
    for (const std::string& line : kept) {
        text += line + "\r\n";
        if (line == "siteHost=127.0.0.1:9")
            text += "sizeX = 640\r\nsizeY=500\r\nposX=30\r\nposY=40\r\n";
    }
    WriteKeychain(text);

    StartProgram();
    Pump();
    ASSERT_NE(frame, nullptr);
    const int tall = frame->GetMinSize().y + 40;
    const wxRect place(50, 60, 700, tall);
    frame->SetSize(place);
    Pump();
    ASSERT_EQ(place, frame->GetRect());
    CloseProgram();

    const std::string after = ReadBytes(KeychainPath());
    size_t at = 0;
    for (const std::string& line : kept) {
        const size_t found = after.find(line + "\r\n", at);
        ASSERT_NE(std::string::npos, found) << "\"" << line << "\" in\n" << after;
        at = found + line.size() + 2;
    }
    for (const std::string& line : {std::string("sizeX=700"), "sizeY=" + std::to_string(tall - 55),
                                    std::string("posX=50"), std::string("posY=60")})
        EXPECT_NE(std::string::npos, after.find("\n" + line + "\r\n")) << line << " in\n" << after;
}

TEST_F(StartupTest, StartedInsideTheBundleFindsItsImagesAndTheKeychainBesideIt)
{
    const wxString apps = Temp("Apps");
    const wxString contents = apps + "/theFerrox.app/Contents";
    ASSERT_TRUE(MakeDir(contents + "/MacOS"));
    ASSERT_TRUE(MakeDir(contents + "/Resources"));
    wxArrayString images;
    wxDir::GetAllFiles(wxString(FERROX_BUNDLE_DIR) + "/Contents/Resources", &images, "*.png");
    ASSERT_EQ(7u, images.size());
    for (const wxString& image : images)
        ASSERT_TRUE(wxCopyFile(image, contents + "/Resources/" + wxFileNameFromPath(image)));
    WriteBytes(apps + "/Ferrox.conf", "[General]\nsiteHost=127.0.0.1:9\nsizeX=612\n");

    ASSERT_TRUE(wxSetWorkingDirectory(contents + "/MacOS"));
    ASSERT_TRUE(fx::ApplyBundleWorkingDirectory(contents + "/MacOS/theFerrox"));
    StartProgram();
    Pump();
    ASSERT_NE(frame, nullptr);

    EXPECT_TRUE(TheApp()->keychainMoved);
    EXPECT_EQ((apps + "/Ferrox.conf").utf8_string(), TheApp()->Keychain().Path().utf8_string());
    EXPECT_EQ(612, frame->GetSize().x);
    EXPECT_FALSE(Log().ContainsText("Can't load image")) << Log().Dump();
    wxToolBar* toolbar = frame->GetToolBar();
    for (size_t pos = 0; pos < toolbar->GetToolsCount(); ++pos) {
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(pos));
        if (!tool->IsSeparator()) {
            EXPECT_TRUE(tool->GetNormalBitmap().IsOk()) << pos;
        }
    }

    // At exit the geometry goes to the file beside the bundle.
    const int height = frame->GetSize().y;
    CloseProgram();
    EXPECT_NE(std::string::npos,
              ReadBytes(apps + "/Ferrox.conf").find("sizeY=" + std::to_string(height - 55)));
    EXPECT_EQ(std::string::npos, ReadBytes(KeychainPath()).find("sizeY"));
}

TEST_F(StartupTest, MissingImagesAreLoggedAndStartUpGoesOn)
{
    // The working directory holds no bundle.
    StartProgram();
    Pump();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());

    for (const char* image : {"toolbarPro.png", "createKey.png", "help.png", "export.png",
                              "vaultAdd.png", "addFiles.png", "upload.png"}) {
        EXPECT_TRUE(Log().Contains(wxLOG_Error, "Can't load image from file "
                                                "'./theFerrox.app/Contents/Resources/" +
                                                    wxString(image) + "': file does not exist."))
            << image << "\n" << Log().Dump();
    }
    EXPECT_EQ(6u, frame->GetToolBar()->GetToolsCount());
}

// A keychain in the program folder that cannot be used (here: damaged)
// never hides the user's own: the window says so once, at start, and works
// on the per-user keychain, where its changes are saved.
TEST_F(StartupTest, AProgramFolderKeychainThatCannotBeUsedGivesWayToTheUsersOwn)
{
    WriteKeychain(KeychainText().Keys({{"Mine", 0, "pw"}}));
    const wxString local = Work() + "/Ferrox.conf";
    const std::string damaged = "[General]\nsiteHost=127.0.0.1:9\n\xff\n";
    WriteBytes(local, damaged);

    FX_TEST_DIALOG(ASSERT_NE(StartProgram(), nullptr),
                   ExpectError("Keychain Not Used",
                               "The keychain in the program folder, " + local
                                   + ", is not valid UTF-8 (line 3). Your own keychain, " + KeychainPath()
                                   + ", is used instead."));
    EXPECT_FALSE(TheApp()->keychainMoved);
    EXPECT_EQ(KeychainPath().utf8_string(), TheApp()->Keychain().Path().utf8_string());
    EXPECT_TRUE(frame->KeyList()->FindKey("Mine"));

    // Once: activating the window again says nothing and keeps the user's file.
    Activate(frame);
    EXPECT_EQ(KeychainPath().utf8_string(), TheApp()->Keychain().Path().utf8_string());

    CloseProgram();
    EXPECT_NE(std::string::npos, ReadBytes(KeychainPath()).find("sizeX="));
    EXPECT_EQ(damaged, ReadBytes(local));
}

} // namespace
