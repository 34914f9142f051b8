// SPDX-License-Identifier: Apache-2.0
// The update check at the first idle moment, the help links and the About box,
// against a real HTTP server on this machine and a stand-in browser launcher.
#include "support/GuiFixture.h"

#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "gui/dropFrame.h"
#include "support/HttpServer.h"
#include "gui/ferList.h"

namespace {

// Both paths are appended to the host the test was started with, so a dialog that ignored the
// configured site would fail the link checks.
const char kDownload[] = "/downloads/ferrox.dmg";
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

// Sets an environment variable for the life of the object.
class EnvGuard {
public:
    // The old value is read before it is overwritten. The result of wxGetEnv is kept because a
    // variable that was unset must be removed again at the end, not left set to an empty string.
    EnvGuard(const wxString& name, const wxString& value) : name_(name)
    {
        had_ = wxGetEnv(name, &old_);
        wxSetEnv(name, value);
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

} // namespace

class InfoTest : public GuiTest {
protected:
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
        // The callback runs after this function has returned, so it captures the parameters by
        // copy. It returns an int, which rules out the ASSERT macros; each later use of a pointer
        // or an index is therefore guarded by an if.
        return ExpectDialog<wxDialog>(
            [=](wxDialog* dlg) {
                EXPECT_EQ("Update Available", dlg->GetTitle().utf8_string());
                EXPECT_EQ(frame, dlg->GetParent());
                const std::vector<std::string> labels = Labels(dlg);
                // Comparing the whole list, not searching in it, also fails when the dialog gains
                // a second static text.
                EXPECT_EQ(std::vector<std::string>{"There is a new version of theFerrox: " +
                                                   version + "."},
                          labels);

                std::vector<wxHyperlinkCtrl*> links;
                Collect(dlg, &links);
                EXPECT_EQ(2u, links.size());
                if (links.size() == 2) {
                    EXPECT_EQ("You can download it by clicking this link.",
                              links[0]->GetLabel().utf8_string());
                    EXPECT_EQ("http://" + host + kDownload, links[0]->GetURL());
                    EXPECT_EQ("See the release notes by clicking this link.",
                              links[1]->GetLabel().utf8_string());
                    EXPECT_EQ("http://" + host + kReleaseNotes, links[1]->GetURL());
                }
                // The button is labelled Close but carries the id wxID_OK, and the lookup goes by
                // that id.
                auto* close = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_OK));
                EXPECT_NE(close, nullptr);
                if (close) {
                    EXPECT_EQ("&Close", close->GetLabel().utf8_string());
                    EXPECT_EQ(close, dlg->GetDefaultItem());
                }
                // Focus and final sizes mean something only on a shown dialog, so these checks run
                // just for the case that passes a screenshot name. The dialog is hidden again
                // before the callback hands back its result.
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

    HttpServer server;
};

// The page's title holds the version as major * 100 + minor, and a dialog is due only above the
// running version, 1.2 or 102. So 103 gives 1.3, 110 gives 1.10 and 200 gives 2.0, while 1234 is
// cut to 123 and gives 1.23.
TEST_F(InfoTest, UpdateDialogFollowsTheVersionPage)
{
    ASSERT_TRUE(server.Ok());
    struct Case {
        const char* what;
        int status;
        std::string page;
        const char* shown;  // version in the dialog, or null for no dialog
    };
    // The cases without a dialog each miss for a different reason. 99 is below 102, and "1.3"
    // stops at the dot and counts as 1. With 5000 spaces in front, the title tag starts at byte
    // 5012, past the part that is read. The 404 case serves the same page as the first case, so
    // only the status can make the difference.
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
        // The server lives for the whole test and its request list may already hold earlier cases,
        // so each case counts from here.
        const size_t before = server.Paths().size();
        StartWithSite(server.Host());
        if (c.shown) {
            FX_TEST_DIALOG(Pump(), ExpectUpdateDialog(c.shown, server.Host(),
                                                      c.page == Page("103") ? "update-available" : ""));
        } else {
            Pump();
        }
        // Once per run: more idle time neither fetches nor shows anything again.
        Pump();
        // Read after the second Pump, so a repeated fetch would show as before + 2. Cases without
        // a dialog need exactly one request too, which keeps them from passing because no check
        // ran.
        const std::vector<std::string> paths = server.Paths();
        ASSERT_EQ(before + 1, paths.size());
        EXPECT_EQ("/ferrox/macVer.html", paths.back());
        EXPECT_TRUE(frame->FileList()->IsShown());
        // The check runs once per program run, so every case needs its own start and close.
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
    StartWithSite(server.Host());
    Log().Clear();
    // The clock starts after the program is up, so only the idle moment with the check in it is
    // timed.
    const auto start = std::chrono::steady_clock::now();
    Pump();
    const auto waited = std::chrono::steady_clock::now() - start;
    // Not a speed measurement: the toolkit's own time-out is a minute, ours a
    // few seconds; a generous bound tells the two apart.
    EXPECT_LT(waited, std::chrono::seconds(20));
    // The request did reach the server, so what ran out was the wait for an answer, not the
    // connection attempt. It also shows that giving up leads to no second try.
    EXPECT_EQ(1u, server.Paths().size());
    EXPECT_FALSE(Log().Contains(wxLOG_Error, "")) << Log().Dump().utf8_string();
}

TEST_F(InfoTest, FileListIsHiddenAfterTheCheckWhenTheVaultWasMissing)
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
        FX_TEST_DIALOG(StartProgram(),
                       ExpectInfo("Vault Missing", "Cannot locate the current vault's directory."));
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->VaultMissing());
        // The state is recorded, not assumed, so the dialog callback can show that the list has
        // not changed by the time the dialog opens.
        const bool shownBefore = frame->FileList()->IsShown();
        if (c.dialog) {
            FX_TEST_DIALOG(Pump(), ExpectDialog<wxDialog>(
                                       [&](wxDialog*) {
                                           // The check comes first; the list is hidden after it.
                                           EXPECT_EQ(shownBefore, frame->FileList()->IsShown());
                                           return wxID_OK;
                                       },
                                       "Update Available dialog"));
        } else {
            Pump();
        }
        // Checked in both cases, so hiding the list must not depend on a dialog having been shown.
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
    // A symbolic link can be made to a target that does not exist, so the launcher script is
    // checked for first.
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

    const std::string host = "http://127.0.0.1:9";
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
        // Two cases in a row expect the same address, so a record left from the previous one would
        // let the next pass without opening anything.
        wxRemoveFile(record);
        Command(c.id);
        // The launcher runs on its own; wait a few seconds for its record.
        std::string seen;
        // At most 100 rounds of 50 ms, about 5 s. The line break marks a complete record; stopping
        // at the first bytes could compare half an address.
        for (int i = 0; i < 100 && seen.find('\n') == std::string::npos; ++i) {
            Pump(1);
            wxMilliSleep(50);
            seen = ReadBytes(record);
        }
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
