// SPDX-License-Identifier: Apache-2.0
// Test entry for the window tests: the real application object on the X
// display given by DISPLAY (the test script starts Xvfb), without its OnInit;
// each test starts the program itself.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include "gui/ferrox.h"
#include "support/GuiFixture.h"
#include "support/LogCapture.h"

namespace {

// Any modal dialog outside FX_TEST_DIALOG fails the running test and is cancelled.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dlg) override
    {
        if (DialogHook::Active())
            return wxID_NONE;
        ADD_FAILURE() << "unexpected dialog \"" << dlg->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion at " << file.utf8_string() << ":" << line << " in "
                  << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // listing needs no display

    // The desktop's trash of the whole run, where deleted vault files go: its
    // own folder, never the user's (the toolkit reads the data folder once,
    // as it starts, so it is set before).
    char dataHome[] = "/tmp/ferrox-test-data-XXXXXX";
    if (!::mkdtemp(dataHome)) {
        perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_DATA_HOME", dataHome, 1);

    wxApp::SetInstance(new ferrox);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    // The tests change the environment (each its own HOME); the warm-up's
    // threads read it.
    TheApp()->AwaitWarmUp();
    LogCapture::InstallGlobal();
    wxSetAssertHandler(FailOnAssert);
    UnexpectedDialogHook hook;
    hook.Register();
    const int rc = RUN_ALL_TESTS();
    hook.Unregister();
    wxEntryCleanup();
    wxFileName::Rmdir(dataHome, wxPATH_RMDIR_RECURSIVE);
    return rc;
}
