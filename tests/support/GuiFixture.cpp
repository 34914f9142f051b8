// SPDX-License-Identifier: Apache-2.0
#include "support/GuiFixture.h"

#include <cstdlib>
#include <unistd.h>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "gui/dropFrame.h"
#include "gui/ferrox.h"

namespace {
// Gives window tests a private home and working folder, starts and closes the program there, and
// answers its modal dialogs without a user. An expectation object such as ExpectMessage compares a
// dialog with what the test named, then returns the answer a click would give. DialogHook passes
// dialogs to these expectations, and g_activeHooks records how many such hooks are alive. SetUp
// has to come before StartProgram, because it sets HOME and writes the configuration file. Tests
// drive events by hand through Pump, Settle and PumpUntil.
int g_activeHooks = 0;

// Reduces a style to its button bits as text, so other style bits do not disturb the comparison
// and a mismatch is readable. wxYES_NO | wxCANCEL | wxNO_DEFAULT gives "Yes/No/Cancel, No the
// default".
wxString ButtonsText(long style)
{
    wxString text = (style & wxYES_NO) ? "Yes/No" : (style & wxOK) ? "OK" : "?";
    if (style & wxCANCEL)
        text += "/Cancel";
    if (style & wxHELP)
        text += "/Help";
    if ((style & wxYES_NO) && (style & wxNO_DEFAULT))
        text += ", No the default";
    return text;
}
}

DialogHook::DialogHook(const char* file, int line, const char* func)
    : wxTestingModalHook(file, line, func)
{
    // A count rather than a flag, so Active() stays true until the last of several nested hooks is
    // gone.
    ++g_activeHooks;
}

DialogHook::~DialogHook()
{
    --g_activeHooks;
}

bool DialogHook::Active()
{
    return g_activeHooks > 0;
}

int DialogHook::Enter(wxDialog* dlg)
{
    // To the toolkit, wxID_NONE from a modal hook means "show the dialog as usual". With
    // wxID_CANCEL instead, the calling code runs on as if the user had cancelled.
    const int rc = wxTestingModalHook::Enter(dlg);
    // Never let an unexpected dialog block the test run.
    return rc == wxID_NONE ? wxID_CANCEL : rc;
}

void DialogHook::ReportFailure(const wxString& msg)
{
    ADD_FAILURE() << msg.utf8_string();
}

ExpectMessage::ExpectMessage(const wxString& caption, const wxString& message, long buttons,
                             long icon, int answer)
    : caption_(caption), message_(message), buttons_(buttons), icon_(icon), answer_(answer)
{
}

// EXPECT_EQ records a mismatch and goes on, so a box with the wrong text is still answered and the
// code under test can continue.
int ExpectMessage::OnInvoked(wxMessageDialogBase* dlg) const
{
    const long style = dlg->GetMessageDialogStyle();
    EXPECT_EQ(caption_.utf8_string(), dlg->GetCaption().utf8_string());
    EXPECT_EQ(message_.utf8_string(), dlg->GetMessage().utf8_string());
    EXPECT_EQ(ButtonsText(buttons_).utf8_string(), ButtonsText(style).utf8_string())
        << "buttons of \"" << caption_.utf8_string() << "\"";
    EXPECT_EQ(icon_, style & wxICON_MASK) << "icon of \"" << caption_.utf8_string() << "\"";
    if (style & wxHELP) {
        // A batch's replace question: the extra answers by their labels.
        EXPECT_EQ("Yes to all", dlg->GetHelpLabel().utf8_string());
        EXPECT_EQ("No to all", dlg->GetCancelLabel().utf8_string());
    }
    return answer_;
}

wxString ExpectMessage::GetDefaultDescription() const
{
    return "message box \"" + caption_ + "\" / \"" + message_ + "\"";
}

ExpectMessage ExpectCautious(const wxString& caption, const wxString& message, int answer)
{
    return ExpectMessage(caption, message, wxYES_NO | wxNO_DEFAULT, wxICON_QUESTION, answer);
}

ExpectMessage ExpectReplaceInBatch(const wxString& message, int answer)
{
    return ExpectMessage("Replace File?", message, wxYES_NO | wxCANCEL | wxHELP | wxNO_DEFAULT, wxICON_QUESTION,
                         answer);
}

ExpectMessage ExpectError(const wxString& caption, const wxString& message)
{
    return ExpectMessage(caption, message, wxOK, wxICON_EXCLAMATION, wxID_OK);
}

ExpectMessage ExpectInfo(const wxString& caption, const wxString& message)
{
    return ExpectMessage(caption, message, wxOK, wxICON_INFORMATION, wxID_OK);
}

ExpectMessage ExpectQuestion(const wxString& caption, const wxString& message, bool yes)
{
    return ExpectMessage(caption, message, wxYES_NO, wxICON_QUESTION, yes ? wxID_YES : wxID_NO);
}

ExpectDirPicker::ExpectDirPicker(const wxString& message, const wxString& path)
    : message_(message), path_(path)
{
}

int ExpectDirPicker::OnInvoked(wxDirDialog* dlg) const
{
    EXPECT_EQ(message_.utf8_string(), dlg->GetMessage().utf8_string());
    if (path_.empty())
        return wxID_CANCEL;
    dlg->SetPath(path_);
    // The GTK picker only moves its widget to the folder; GetPath() answers
    // what the base class holds, which a real confirmation would have set.
    dlg->wxDirDialogBase::SetPath(path_);
    return wxID_OK;
}

wxString ExpectDirPicker::GetDefaultDescription() const
{
    return "directory picker \"" + message_ + "\"";
}

ExpectFilePicker::ExpectFilePicker(const wxString& message, const wxString& path)
    : message_(message), path_(path)
{
}

int ExpectFilePicker::OnInvoked(wxFileDialog* dlg) const
{
    EXPECT_EQ(message_.utf8_string(), dlg->GetMessage().utf8_string());
    if (path_.empty())
        return wxID_CANCEL;
    dlg->SetPath(path_);
    // The GTK chooser selects the file only once it has read the folder.
    const auto chosen = [dlg]() {
        wxArrayString paths;
        if (dlg->HasFlag(wxFD_MULTIPLE))
            dlg->GetPaths(paths);
        else if (!dlg->GetPath().empty())
            paths.Add(dlg->GetPath());
        return !paths.empty();
    };
    // Answered either way: a path the chooser did not take fails the caller's checks.
    (void)PumpUntil(chosen, std::chrono::seconds(1));
    return wxID_OK;
}

wxString ExpectFilePicker::GetDefaultDescription() const
{
    return "file dialog \"" + message_ + "\"";
}

void GuiTest::SetUp()
{
    // A failed ASSERT leaves SetUp at once; the test body is then skipped, but TearDown still
    // runs.
    ASSERT_FALSE(root_.Path().empty());
    ASSERT_TRUE(MakeDir(Home()));
    ASSERT_TRUE(MakeDir(Work()));
    oldCwd_ = wxGetCwd();
    wxSetEnv("HOME", Home());
    ASSERT_TRUE(wxSetWorkingDirectory(Work()));
    Log().Clear();
    WriteKeychain("");
}

void GuiTest::TearDown()
{
    if (frame)
        CloseProgram();
    // Covers a configuration object left without a frame. If CloseProgram has already removed it,
    // Set(nullptr) returns null and the delete does nothing.
    delete wxConfigBase::Set(nullptr);
    wxSetWorkingDirectory(oldCwd_);
}

void GuiTest::WriteKeychain(const std::string& ini)
{
    MakeDir(Home() + "/Library/Application Support");
    std::string text = ini;
    if (text.find("siteHost") == std::string::npos) {
        // Keep the update check off the network: a closed port on this machine.
        const std::string general = "[General]\nsiteHost=127.0.0.1:9\n";
        const size_t at = text.find("[General]\n");
        if (at == std::string::npos)
            text = general + text;
        else
            text.replace(at, 10, general);
    }
    WriteBytes(KeychainPath(), text);
}

void GuiTest::MakeVault()
{
    MakeDir(VaultDir());
}

dropFrame* GuiTest::StartProgram()
{
    auto* app = dynamic_cast<ferrox*>(wxTheApp);
    // EXPECT, because ASSERT cannot be used in a function that returns a value; a failed cast
    // gives the caller null.
    EXPECT_NE(app, nullptr);
    frame = app ? app->StartUp() : nullptr;
    return frame;
}

void GuiTest::CloseProgram()
{
    if (frame) {
        // Close(true) tells the close handler that it cannot veto. The toolkit deletes top-level
        // windows from idle processing, not at once, so Pump() runs before the configuration
        // object is deleted.
        frame->Close(true);
        frame = nullptr;
        Pump();
    }
    // The toolkit's exit processing deletes the keychain object, which saves it.
    delete wxConfigBase::Set(nullptr);
}

void GuiTest::Pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
    }
}

void GuiTest::Settle()
{
    // Two rounds in a row with nothing pending after a round trip; a bound
    // for handlers that keep asking for more idle time.
    Pump();
    // `quiet` counts consecutive rounds that end with nothing pending: quiet, pending, quiet,
    // quiet stops after four. At least two rounds run, at most 40.
    for (int round = 0, quiet = 0; quiet < 2 && round < 40; ++round) {
        gdk_display_sync(gdk_display_get_default());
        Pump(1);
        const bool pending = gtk_events_pending() || wxTheApp->HasPendingEvents();
        quiet = pending ? 0 : quiet + 1;
    }
}

wxString GuiTest::Screenshot(const wxString& name)
{
    Pump();
    wxMilliSleep(200);
    Pump();
    const wxString dir = wxString(FERROX_BUNDLE_DIR) + "/../screenshots";
    MakeDir(dir);
    const wxString path = dir + "/" + name + ".png";
    const wxString cmd = "import -window root '" + path + "'";
    if (std::system(cmd.utf8_str()) != 0)
        ADD_FAILURE() << "screenshot failed: " << cmd.utf8_string();
    return path;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The wake-up for conditions that no event announces.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = false;
    for (;;) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        // The condition is looked at before the clock, so even a zero limit gets one round of
        // events and one look.
        held = done();
        if (held || std::chrono::steady_clock::now() >= end)
            break;
        // This call blocks until some source is ready. The 10 ms timer bounds that sleep; without
        // it, a quiet program could wait here far beyond `end`.
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return held;
}

void Command(dropFrame* frame, int id)
{
    // The event is handled inside this call, not queued, so the handler has returned by the time
    // Command does.
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

void Activate(dropFrame* frame)
{
    wxActivateEvent event(wxEVT_ACTIVATE, true, frame->GetId());
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

wxString OnDisk(const wxString& file, const wxString& key)
{
    wxFileConfig cfg(wxEmptyString, wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    cfg.SetExpandEnvVars(false);
    return cfg.Read(key, "<none>");
}
