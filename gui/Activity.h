// SPDX-License-Identifier: Apache-2.0
// The window does one thing at a time.  A command runs inside an Activity
// from its first dialog to its last message box, progress windows included;
// so does every modal dialog, whoever shows it.  While one runs:
//   - a drop or a second command is refused (Activity::Begin gives nothing);
//   - the re-reads the window does on activation wait (Activity::WhenIdle),
//     so nothing a command holds is freed under it by a reload.
#pragma once

#include <functional>
#include <memory>

#include <wx/weakref.h>
#include <wx/window.h>

class wxEvtHandler;

class Activity {
public:
    // Starts an activity, nested or not.
    Activity();
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    // Starts a command: null when something already runs, and then the
    // command must not start.  When the command ends, the control that had
    // the keyboard focus at its start has it again (a progress window or a
    // dialog on the way may have taken it, and a keyboard user would be left
    // nowhere).
    static std::unique_ptr<Activity> Begin();
    static bool Running();

    // Runs `work` now when nothing runs, else once after the last activity
    // ended (from the event loop).  Work deferred again for the same owner
    // replaces the earlier one; an owner destroyed meanwhile gets none.
    static void WhenIdle(wxEvtHandler* owner, std::function<void()> work);

    // Counts every modal dialog of the program as an activity; called when
    // the application object is made, before any other modal-dialog hook.
    static void WatchModalDialogs();

private:
    wxWeakRef<wxWindow> focus_;  // a command's: where the focus was when it began
};
