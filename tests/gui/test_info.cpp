// SPDX-License-Identifier: Apache-2.0
// The update check at the first idle moment, the help links and the About box,
// against a real HTTPS server on this machine (with a certificate authority
// made for the run) and a stand-in browser launcher.
#include "support/GuiFixture.h"

#include <chrono>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "core/config/UpdateSetting.h"
#include "gui/UpdateFetch.h"
#include "gui/dropFrame.h"
#include "gui/ferKeyDialog.h"
#include "support/HttpServer.h"
#include "support/TempDir.h"
#include "gui/ferList.h"

namespace {

const char kDownload[] = "/downloads/linux";
const char kReleaseNotes[] = "/theferrox-release-notes.html";

std::string Page(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body>theFerrox</body></html>";
}

// Walks the window tree depth first and appends each match before looking at its children, so
// results stand in creation order and callers may index them. Visibility is not considered: hidden
// or folded controls are collected too. The caller keeps ownership of nothing; the pointers stay
// valid only while the windows live.
template <class T>
void Collect(wxWindow* w, std::vector<T*>* out)
{
    for (wxWindow* child : w->GetChildren()) {
        if (auto* t = dynamic_cast<T*>(child))
            out->push_back(t);
        Collect(child, out);
    }
}

std::vector<std::string> Labels(wxWindow* w)
{
    std::vector<wxStaticText*> texts;
    Collect(w, &texts);
    std::vector<std::string> labels;
    for (wxStaticText* t : texts)
        labels.push_back(t->GetLabel().utf8_string());
    return labels;
}

// Matches a plain, case-sensitive substring within one label. Text split over two labels is not
// found, and an empty label list gives false.
bool HasLabelContaining(const std::vector<std::string>& labels, const std::string& part)
{
    for (const std::string& l : labels)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

// Sets (or, given no value, unsets) an environment variable for the life of the object.
class EnvGuard {
public:
    EnvGuard(const wxString& name, const wxString& value) : name_(name)
    {
        had_ = wxGetEnv(name, &old_);
        wxSetEnv(name, value);
    }
    explicit EnvGuard(const wxString& name) : name_(name)
    {
        had_ = wxGetEnv(name, &old_);
        wxUnsetEnv(name);
    }
    ~EnvGuard()
    {
        if (had_)
            wxSetEnv(name_, old_);
        else
            wxUnsetEnv(name_);
    }

private:
    wxString name_, old_;
    bool had_ = false;
};

// The throwaway certificate authorities of this run: `trusted` signed the
// server's certificate; `other` is an authority of its own.
struct Authorities {
    TempDir folder;
    TestCertificates trusted, other;
    Authorities()
    {
        const std::string base = wxString(folder.Path()).utf8_string();
        MakeDirs(base + "/trusted");
        MakeDirs(base + "/other");
        trusted = TestCertificates::Make(base + "/trusted");
        other = TestCertificates::Make(base + "/other");
    }
    static void MakeDirs(const std::string& dir) { wxFileName::Mkdir(wxString::FromUTF8(dir), 0700, wxPATH_MKDIR_FULL); }
};

std::unique_ptr<Authorities> authorities;

const Authorities& TestAuthorities()
{
    return *authorities;
}

// The screen rectangle of the toolbar button labelled `label`, found among
// the toolbar's GTK widgets.
GtkWidget* FindToolButton(GtkWidget* widget, const char* label)
{
    if (GTK_IS_TOOL_BUTTON(widget)) {
        const char* own = gtk_tool_button_get_label(GTK_TOOL_BUTTON(widget));
        if (own && std::string(own) == label)
            return widget;
    }
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FindToolButton(GTK_WIDGET(c->data), label);
    g_list_free(children);
    return found;
}

wxRect ScreenRect(GtkWidget* widget)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return wxRect(ox + x, oy + y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
}

} // namespace

class InfoTest : public GuiTest {
protected:
    static void SetUpTestSuite() { authorities = std::make_unique<Authorities>(); }
    static void TearDownTestSuite() { authorities.reset(); }

    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(TestAuthorities().trusted.ok) << "could not make the test certificates with openssl";
    }

    void TearDown() override
    {
        GuiTest::TearDown();
        fx::PageFetch::SetTimeout(std::chrono::seconds(fx::kUpdateTimeoutSeconds));
    }

    // Lets the window reach its first idle moment and run until no fetch of
    // the version page is under way (at most `limit`), then until the work
    // it left for idle time has run.
    void AwaitUpdateCheck(std::chrono::seconds limit = std::chrono::seconds(20))
    {
        Pump();
        EXPECT_TRUE(PumpUntil([] { return fx::PageFetch::Running() == 0; }, limit));
        EXPECT_EQ(0, fx::PageFetch::Running());
        Pump();
    }

    // Starts the program with its product site on `host` and an existing vault.
    void StartWithSite(const wxString& host)
    {
        // The keychain and the vault have to exist before StartProgram: without the vault folder,
        // start-up stops at the Vault Missing box, which callers of this helper do not expect.
        WriteKeychain("[General]\nsiteHost=" + host.ToStdString() + "\n");
        MakeVault();
        StartProgram();
        ASSERT_NE(frame, nullptr);
    }

    // Checks the Update Available dialog for `version` served from `host`.
    ExpectDialog<wxDialog> ExpectUpdateDialog(const std::string& version, const wxString& host,
                                              const wxString& shot = wxString())
    {
        return ExpectDialog<wxDialog>(
            [=](wxDialog* dlg) {
                EXPECT_EQ("Update Available", dlg->GetTitle().utf8_string());
                EXPECT_EQ(frame, dlg->GetParent());
                const std::vector<std::string> labels = Labels(dlg);
                EXPECT_EQ(std::vector<std::string>{"There is a new version of theFerrox: " +
                                                   version + "."},
                          labels);

                std::vector<wxHyperlinkCtrl*> links;
                Collect(dlg, &links);
                EXPECT_EQ(2u, links.size());
                if (links.size() == 2) {
                    EXPECT_EQ("You can download it by clicking this link.",
                              links[0]->GetLabel().utf8_string());
                    EXPECT_EQ("https://" + host + kDownload, links[0]->GetURL());
                    EXPECT_EQ("See the release notes by clicking this link.",
                              links[1]->GetLabel().utf8_string());
                    EXPECT_EQ("https://" + host + kReleaseNotes, links[1]->GetURL());
                }
                auto* close = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_OK));
                EXPECT_NE(close, nullptr);
                if (close) {
                    EXPECT_EQ("&Close", close->GetLabel().utf8_string());
                    EXPECT_EQ(close, dlg->GetDefaultItem());
                }
                if (!shot.empty()) {
                    dlg->Show();
                    Screenshot(shot);
                    // Once on screen: Close has the focus, so Return closes,
                    // and it is laid out at its full size with its label.
                    if (close) {
                        EXPECT_EQ(close, wxWindow::FindFocus());
                        EXPECT_GE(close->GetSize().y, close->GetBestSize().y);
                        EXPECT_GE(close->GetSize().x, close->GetBestSize().x);
                        EXPECT_TRUE(dlg->GetClientRect().Contains(close->GetRect()));
                    }
                    dlg->Hide();
                }
                return wxID_OK;
            },
            "Update Available dialog showing " + version);
    }

    // The leading colons are needed: this member hides the free function of the same name, and an
    // unqualified call with two arguments would not compile.
    void Command(int id) { ::Command(frame, id); }

    // The client trusts the authority that signed the server's certificate.
    EnvGuard trust{"CURL_CA_BUNDLE", wxString::FromUTF8(TestAuthorities().trusted.authority)};
    EnvGuard noCertFile{"SSL_CERT_FILE"};
    EnvGuard noCertDir{"SSL_CERT_DIR"};
    HttpServer server{TestAuthorities().trusted};
};

TEST_F(InfoTest, UpdateDialogFollowsTheVersionPage)
{
    ASSERT_TRUE(server.Ok());
    struct Case {
        const char* what;
        int status;
        std::string page;
        const char* shown;  // version in the dialog, or null for no dialog
    };
    const Case cases[] = {
        {"newer minor", 200, Page("103"), "1.3"},
        {"minor 10", 200, Page("110"), "1.10"},
        {"major 2", 200, Page("200"), "2.0"},
        {"four digits: the first three count", 200, Page("1234"), "1.23"},
        {"same version", 200, Page("102"), nullptr},
        {"older", 200, Page("99"), nullptr},
        {"dotted version reads as 1", 200, Page("1.3"), nullptr},
        {"marker in capitals only", 200, "<html><head><TITLE>103</TITLE></head></html>", nullptr},
        {"marker beyond the first 4096 bytes", 200, std::string(5000, ' ') + Page("103"), nullptr},
        {"error page", 404, Page("103"), nullptr},
        {"empty body", 200, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Serve(c.status, c.page);
        const size_t before = server.Paths().size();
        StartWithSite(server.Host());
        if (c.shown) {
            FX_TEST_DIALOG(AwaitUpdateCheck(), ExpectUpdateDialog(c.shown, server.Host(),
                                                                  c.page == Page("103") ? "update-available" : ""));
        } else {
            AwaitUpdateCheck();
        }
        // Once per run: more idle time neither fetches nor shows anything
        // again (a fetch started counts as running until its answer is in).
        Pump();
        AwaitUpdateCheck();
        const std::vector<std::string> paths = server.Paths();
        ASSERT_EQ(before + 1, paths.size());
        EXPECT_EQ("/ferrox/macVer.html", paths.back());
        EXPECT_TRUE(frame->FileList()->IsShown());
        CloseProgram();
    }
}

TEST_F(InfoTest, DeadServerLeavesAWorkingWindowWithoutMessages)
{
    // The fixture's keychain points the check at a closed local port.
    MakeVault();
    StartProgram();
    ASSERT_NE(frame, nullptr);
    // Drops what start-up logged, so that the two expectations below judge the idle-time check
    // alone.
    Log().Clear();
    Pump();
    EXPECT_FALSE(Log().Contains(wxLOG_Error, "")) << Log().Dump().utf8_string();
    EXPECT_FALSE(Log().Contains(wxLOG_Warning, "")) << Log().Dump().utf8_string();
    // The window still answers commands.
    FX_TEST_DIALOG(Command(wxID_ABOUT),
                   ExpectDialog<wxGenericAboutDialog>([](wxGenericAboutDialog*) { return wxID_OK; },
                                                      "About box"));
}

TEST_F(InfoTest, ServerThatNeverAnswersIsGivenUpOnAfterTheTimeOut)
{
    ASSERT_TRUE(server.Ok());
    server.Hang();
    // The program's time-out is a few seconds; the fetch's own shortened
    // here, so the test does not sit it out.
    fx::PageFetch::SetTimeout(std::chrono::milliseconds(300));
    StartWithSite(server.Host());
    Log().Clear();
    const auto start = std::chrono::steady_clock::now();
    Pump();
    // Not a speed measurement: the toolkit's own time-out is a minute, the
    // fetch's its own; a generous bound tells the two apart.
    AwaitUpdateCheck(std::chrono::seconds(20));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(1u, server.Paths().size());
    EXPECT_FALSE(Log().Contains(wxLOG_Error, "")) << Log().Dump().utf8_string();
    EXPECT_FALSE(Log().Contains(wxLOG_Warning, "")) << Log().Dump().utf8_string();
}

TEST_F(InfoTest, WindowTakesAClickWhileTheServerKeepsTheCheckWaiting)
{
    ASSERT_TRUE(server.Ok());
    server.Hang();
    StartWithSite(server.Host());
    const auto shown = std::chrono::steady_clock::now();
    frame->Raise();
    Pump();  // the first idle moment: the check starts
    // The request is at the server, which will not answer it.
    for (int i = 0; i < 100 && server.Paths().empty(); ++i)
        wxMilliSleep(10);
    ASSERT_EQ(1u, server.Paths().size());
    ASSERT_EQ(1, fx::PageFetch::Running());

    // A real click on the toolbar's Create Key, as the user gives it.
    GtkWidget* button = FindToolButton(static_cast<GtkWidget*>(frame->GetToolBar()->GetHandle()), "  Create Key  ");
    ASSERT_NE(button, nullptr);
    const wxPoint at = ScreenRect(button).GetPosition() + wxSize(ScreenRect(button).width / 2, ScreenRect(button).height / 2);
    const std::string click = "xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1";
    ASSERT_EQ(0, std::system(click.c_str())) << click;

    bool opened = false;
    std::chrono::steady_clock::duration took{};
    FX_TEST_DIALOG(
        {
            (void)PumpUntil([&] { return opened; }, std::chrono::milliseconds(1500));  // checked below
        },
        ExpectDialog<ferKeyDialog>(
            [&](ferKeyDialog*) {
                opened = true;
                took = std::chrono::steady_clock::now() - shown;
                return wxID_CANCEL;
            },
            "Create Key dialog"));
    EXPECT_TRUE(opened);
    // The check's time-out is 3 seconds: a window that waited for it would
    // open the dialog only after that.
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    // The check is still waiting for the server meanwhile.
    EXPECT_EQ(1, fx::PageFetch::Running());
    // Closing the window cancels it without waiting for the time-out.
    const auto closing = std::chrono::steady_clock::now();
    CloseProgram();
    EXPECT_EQ(0, fx::PageFetch::Running());
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(1500));
}

TEST_F(InfoTest, UpdateDialogWaitsForTheCommandThatRuns)
{
    ASSERT_TRUE(server.Ok());
    server.Serve(200, Page("103"));
    StartWithSite(server.Host());
    // The page arrives while the About box is open: the update dialog comes
    // only once it is closed (shown inside it, it would be unexpected here).
    FX_TEST_DIALOG(Command(wxID_ABOUT), ExpectDialog<wxGenericAboutDialog>(
                                            [this](wxGenericAboutDialog*) {
                                                AwaitUpdateCheck();
                                                EXPECT_EQ(1u, server.Paths().size());
                                                return wxID_OK;
                                            },
                                            "About box"));
    FX_TEST_DIALOG(Pump(), ExpectUpdateDialog("1.3", server.Host()));
}

TEST_F(InfoTest, ServerWithAnUntrustedCertificateIsNeverAsked)
{
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(TestAuthorities().other.ok);
    struct Case {
        const char* what;
        wxString authority;  // the CA bundle the client trusts; empty: the system's
    };
    const Case cases[] = {
        {"another authority", wxString::FromUTF8(TestAuthorities().other.authority)},
        {"the system's authorities", wxString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<EnvGuard> bundle = c.authority.empty() ? std::make_unique<EnvGuard>("CURL_CA_BUNDLE")
                                                               : std::make_unique<EnvGuard>("CURL_CA_BUNDLE", c.authority);
        server.Serve(200, Page("103"));
        StartWithSite(server.Host());
        Log().Clear();
        // An unexpected dialog fails the test.
        AwaitUpdateCheck();
        EXPECT_TRUE(server.Paths().empty()) << "the request went through the TLS handshake";
        EXPECT_FALSE(Log().Contains(wxLOG_Error, "")) << Log().Dump().utf8_string();
        CloseProgram();
    }
}

TEST_F(InfoTest, CheckTurnedOffAsksNothing)
{
    ASSERT_TRUE(server.Ok());
    server.Serve(200, Page("103"));
    for (const char* value : {"0", "false", "FALSE"}) {
        SCOPED_TRACE(value);
        WriteKeychain("[General]\nsiteHost=" + server.Host().ToStdString() + "\ncheckForUpdates=" + value + "\n");
        MakeVault();
        StartProgram();
        ASSERT_NE(frame, nullptr);
        wxMenuItem* item = frame->GetMenuBar()->FindItem(ID_CHECK_FOR_UPDATES);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->IsChecked());
        Pump();
        // A fetch counts as running until its answer is in, and the server
        // has the request before it answers: none was started.
        EXPECT_EQ(0, fx::PageFetch::Running());
        AwaitUpdateCheck();
        EXPECT_TRUE(server.Paths().empty());
        CloseProgram();
    }
}

TEST_F(InfoTest, SettingComesFromTheKeychainThenTheSystemDefaults)
{
    struct Case {
        const char* what;
        const char* own;     // the keychain's entry, or null for none
        const char* system;  // the system defaults' entry, or null for none (or no file)
        bool on;
    };
    const Case cases[] = {
        {"neither says", nullptr, nullptr, true},
        {"package turns it off", nullptr, "0", false},
        {"user turns it back on", "1", "0", true},
        {"user turns it off", "false", nullptr, false},
        {"any other value is on", "yes", "false", true},
        {"blanks around the value", " 0 ", nullptr, false},
    };
    const wxString own = Temp("own.conf");
    const wxString system = Temp("defaults.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxRemoveFile(own);
        wxRemoveFile(system);
        WriteBytes(own, std::string("[General]\nsizeX=600\n") + (c.own ? std::string("checkForUpdates=") + c.own + "\n" : ""));
        if (c.system)
            WriteBytes(system, std::string("[General]\ncheckForUpdates=") + c.system + "\n");
        EXPECT_EQ(c.on, fx::CheckForUpdatesEnabled(own, system));
    }
    // The defaults the Debian package installs turn it off, also before a
    // keychain file exists (first start); the user's own entry still counts.
    const wxString shipped = wxString(FERROX_SOURCE_DIR) + "/packaging/defaults.conf";
    ASSERT_TRUE(wxFileName::FileExists(shipped));
    EXPECT_FALSE(fx::CheckForUpdatesEnabled(Temp("missing.conf"), shipped));
    WriteBytes(own, "[General]\ncheckForUpdates=1\n");
    EXPECT_TRUE(fx::CheckForUpdatesEnabled(own, shipped));
}

TEST_F(InfoTest, MenuItemTogglesTheSettingAndKeepsTheRestOfTheKeychain)
{
    const std::string before = "[General]\nsiteHost=127.0.0.1:9\n; the user's own note\nsizeX = 612\n\n"
                               "[VaultManager]\nnumVaults=1\ncurVault=0\n";
    WriteKeychain(before);
    MakeVault();
    StartProgram();
    ASSERT_NE(frame, nullptr);
    Pump();
    const std::string start = ReadBytes(KeychainPath());
    wxMenuItem* item = frame->GetMenuBar()->FindItem(ID_CHECK_FOR_UPDATES);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ("Check for &Updates", item->GetItemLabel().utf8_string());
    EXPECT_TRUE(item->IsCheckable());
    EXPECT_TRUE(item->IsChecked());

    struct Step {
        bool checked;
        const char* stored;
    };
    for (const Step& step : {Step{false, "0"}, Step{true, "1"}, Step{false, "0"}}) {
        SCOPED_TRACE(step.stored);
        Command(ID_CHECK_FOR_UPDATES);
        EXPECT_EQ(step.checked, item->IsChecked());
        EXPECT_EQ(step.stored, OnDisk(KeychainPath(), "/General/checkForUpdates"));
        // The one line added to [General]; every other byte as it was.
        std::string now = ReadBytes(KeychainPath());
        const std::string line = std::string("checkForUpdates=") + step.stored + "\n";
        const size_t at = now.find(line);
        ASSERT_NE(std::string::npos, at) << now;
        EXPECT_LT(at, now.find("[VaultManager]"));
        now.erase(at, line.size());
        EXPECT_EQ(start, now);
    }

    // What the user sees: the Help menu, opened from the keyboard, with the
    // item unchecked now.
    frame->Raise();
    Pump();
    const std::string focus = "xdotool search --name '^" + frame->GetTitle().utf8_string() +
                              "$' windowfocus --sync %@ >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(focus.c_str())) << focus;
    ASSERT_EQ(0, std::system("xdotool key --delay 100 F10 Left >/dev/null 2>&1"));
    Screenshot("help-menu");
    EXPECT_EQ(0, std::system("xdotool key --delay 100 Escape Escape >/dev/null 2>&1"));
    Pump();
}

TEST_F(InfoTest, FileListIsHiddenAtTheFirstIdleMomentWhenTheVaultWasMissing)
{
    ASSERT_TRUE(server.Ok());
    struct Case {
        const char* what;
        std::string page;
        bool dialog;
    };
    const Case cases[] = {
        {"with an update dialog", Page("103"), true},
        {"without a dialog", Page("102"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Serve(200, c.page);
        // No Dropbox folder: start-up cannot open the vault.
        WriteKeychain("[General]\nsiteHost=" + server.Host().ToStdString() + "\n");
        StartProgram();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->VaultMissing());
        if (c.dialog) {
            FX_TEST_DIALOG(AwaitUpdateCheck(), ExpectDialog<wxDialog>(
                                                   [&](wxDialog*) {
                                                       // The list was hidden at the first idle
                                                       // moment, without waiting for the page.
                                                       EXPECT_FALSE(frame->FileList()->IsShown());
                                                       return wxID_OK;
                                                   },
                                                   "Update Available dialog"));
        } else {
            AwaitUpdateCheck();
        }
        EXPECT_FALSE(frame->FileList()->IsShown());
        CloseProgram();
    }
}

TEST_F(InfoTest, HelpCommandsOpenTheSitePagesInTheBrowser)
{
    // The toolkit falls back to "xdg-open" on PATH when the desktop has no
    // browser of its own: put the stand-in launcher there.
    const wxString bin = Temp("bin");
    ASSERT_TRUE(MakeDir(bin));
    ASSERT_TRUE(wxFileName::Exists(wxString(FERROX_SOURCE_DIR) + "/tests/support/fake-browser"));
    ASSERT_EQ(0, ::symlink((wxString(FERROX_SOURCE_DIR) + "/tests/support/fake-browser").fn_str(),
                           (bin + "/xdg-open").fn_str()));
    wxString path;
    wxGetEnv("PATH", &path);
    EnvGuard pathGuard("PATH", bin + ":" + path);
    const wxString record = Temp("browser.log");
    EnvGuard logGuard("FERROX_BROWSER_LOG", record);

    MakeVault();
    StartProgram();
    ASSERT_NE(frame, nullptr);
    Pump();

    const std::string host = "https://127.0.0.1:9";
    struct Case {
        const char* what;
        int id;
        std::string url;
    };
    const Case cases[] = {
        {"image tool", ID_HOME_PAGE, host + "/"},
        {"Help tool", ID_TOUR, host + "/tour.php"},
        {"Help > Video Help", ID_VIDEO_HELP, host + "/tour.php"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxRemoveFile(record);
        Command(c.id);
        // The launcher runs on its own; wait a few seconds for its record.
        std::string seen;
        (void)PumpUntil(  // checked below
            [&] {
                seen = ReadBytes(record);
                return seen.find('\n') != std::string::npos;
            },
            std::chrono::seconds(5));
        EXPECT_EQ(c.url + "\n", seen);
    }
}

TEST_F(InfoTest, AboutBoxShowsNameVersionDescriptionAndLicence)
{
    MakeVault();
    StartProgram();
    ASSERT_NE(frame, nullptr);
    Pump();
    FX_TEST_DIALOG(
        Command(wxID_ABOUT),
        ExpectDialog<wxGenericAboutDialog>(
            [this](wxGenericAboutDialog* dlg) {
                EXPECT_EQ("About theFerrox", dlg->GetTitle().utf8_string());
                EXPECT_EQ(frame, dlg->GetParent());
                const std::vector<std::string> labels = Labels(dlg);
                // The minor number is shown without padding: 102 reads as 1.2, which the next
                // check confirms by refusing 1.02.
                EXPECT_TRUE(HasLabelContaining(labels, "theFerrox 1.2")) << "not 1.02";
                EXPECT_FALSE(HasLabelContaining(labels, "1.02"));
                EXPECT_TRUE(HasLabelContaining(labels, "File Encryption Utility"));
                EXPECT_TRUE(HasLabelContaining(labels, "theFerrox developers"));
                // In view below the copyright notice, not folded away.
                EXPECT_TRUE(HasLabelContaining(labels, "theFerrox developers\nLicensed under the Apache License 2.0"));
                EXPECT_TRUE(HasLabelContaining(labels, "Mara Lindqvist, Tomasz Ferreira"));
                dlg->Show();
                Screenshot("about-box");
                dlg->Hide();
                return wxID_OK;
            },
            "About box"));
}
