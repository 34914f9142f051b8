// SPDX-License-Identifier: Apache-2.0
// Start-up and shutdown: the geometry read from the keychain and written
// back at exit, the keychain beside the bundle, and missing images.
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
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

// A second start of the program while the first still runs opens beside the
// first's window, which stands at the stored place, not exactly over it.
TEST_F(StartupTest, ASecondStartOpensBesideTheFirst)
{
    // Taller than the window's least height (the stored height is the outer less 55).
    const int tall = 755;
    WriteKeychain("[General]\nsizeX=640\nsizeY=700\nposX=30\nposY=40\n");
    // The first start: another process holding the program's lock in this HOME.
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::close(ready[0]);
        wxSingleInstanceChecker running(".theFerrox.lock", wxGetHomeDir());
        const char done = running.IsAnotherRunning() ? 'n' : 'y';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    EXPECT_EQ(1, ::read(ready[0], &held, 1));
    ::close(ready[0]);
    EXPECT_EQ('y', held);
    StartProgram();
    Pump();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(wxRect(30 + kNextWindowStep, 40 + kNextWindowStep, 640, tall), frame->GetRect());
    CloseProgram();
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);

    // Once it has gone, the window opens at the place stored at the close,
    // not a step further.
    StartProgram();
    Pump();
    EXPECT_EQ(wxRect(30 + kNextWindowStep, 40 + kNextWindowStep, 640, tall), frame->GetRect());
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
    ASSERT_TRUE(fx::ChangeConfigFile(KeychainPath(), [](wxFileConfig& cfg) {
                    cfg.Write(fx::kNumKeysKey, 1);
                    cfg.Write(fx::KeyNameKey(0), "Other");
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
