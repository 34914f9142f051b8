// Start-up and shutdown: the geometry read from the keychain and written
// back at exit, the keychain beside the bundle, and missing images.
#include "support/GuiFixture.h"

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "core/config/StartupDir.h"
#include "gui/dropFrame.h"
#include "gui/ferrox.h"
#include "core/config/Keychain.h"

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

    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(wxRect(10, 100, 560, 580), frame->GetRect());
    EXPECT_FALSE(app->keychainMoved);
    EXPECT_NE(nullptr, wxImage::FindHandler(wxBITMAP_TYPE_PNG));
    EXPECT_NE(nullptr, wxImage::FindHandler(wxBITMAP_TYPE_JPEG));

    // The geometry reaches the file only at exit.
    EXPECT_EQ("", Entry(ReadBytes(KeychainPath()), "sizeX"));
    CloseProgram();
    const std::string text = ReadBytes(KeychainPath());
    EXPECT_EQ("560", Entry(text, "sizeX"));
    EXPECT_EQ("525", Entry(text, "sizeY"));
    EXPECT_EQ("10", Entry(text, "posX"));
    EXPECT_EQ("100", Entry(text, "posY"));
    EXPECT_EQ(0600, ModeOf(KeychainPath()));
}

TEST_F(StartupTest, StoredGeometryIsUsedExactlyAsRead)
{
    struct Case {
        const char* ini;
        wxRect rect;
    };
    const Case cases[] = {
        {"[General]\nsizeX=640\nsizeY=545\nposX=30\nposY=40\n", wxRect(30, 40, 640, 545)},
        {"[General]\nposX=-3000\nposY=20\n", wxRect(-3000, 20, 560, 580)},  // off screen, uncorrected
        {"[General]\nsizeX=wide\nsizeY=\nposX=7\n", wxRect(7, 100, 560, 580)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteKeychain(c.ini);
        StartProgram();
        Pump();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(c.rect, frame->GetRect());
        CloseProgram();
    }
}

TEST_F(StartupTest, ClosingStoresTheOuterGeometryWithTheHeightLess55)
{
    StartProgram();
    Pump();
    frame->SetSize(33, 44, 640, 600);
    Pump();
    ASSERT_EQ(wxRect(33, 44, 640, 600), frame->GetRect());

    // The window's close button: the toolkit's default close, no question asked.
    wxWeakRef<wxWindow> window(frame);
    EXPECT_TRUE(frame->Close());
    Pump();
    EXPECT_EQ(nullptr, window.get());
    frame = nullptr;
    CloseProgram();

    const std::string text = ReadBytes(KeychainPath());
    EXPECT_EQ("640", Entry(text, "sizeX"));
    EXPECT_EQ("545", Entry(text, "sizeY"));
    EXPECT_EQ("33", Entry(text, "posX"));
    EXPECT_EQ("44", Entry(text, "posY"));
    EXPECT_EQ(0600, ModeOf(KeychainPath()));

    // The next start takes the stored values as they are.
    StartProgram();
    Pump();
    EXPECT_EQ(wxRect(33, 44, 640, 545), frame->GetRect());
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
    EXPECT_EQ((apps + "/Ferrox.conf").utf8_string(), fx::KeychainPath().utf8_string());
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
    CloseProgram();
    EXPECT_NE(std::string::npos, ReadBytes(apps + "/Ferrox.conf").find("sizeY=525"));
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

} // namespace
