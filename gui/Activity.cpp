// SPDX-License-Identifier: Apache-2.0
#include "gui/Activity.h"

#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

namespace {

int g_running = 0;

struct Deferred {
    wxWeakRef<wxEvtHandler> owner;
    std::function<void()> work;
};

std::vector<Deferred>& Waiting()
{
    static std::vector<Deferred> waiting;
    return waiting;
}

void RunWaiting()
{
    // Something may have started again before the event loop came here.
    if (g_running > 0)
        return;
    std::vector<Deferred> due;
    due.swap(Waiting());
    for (Deferred& d : due)
        if (d.owner)
            d.work();
}

void Ended()
{
    if (--g_running > 0 || Waiting().empty())
        return;
    // Not from inside the code that is ending: its caller may still use
    // what the deferred re-reads would replace.
    if (wxTheApp)
        wxTheApp->CallAfter([] { RunWaiting(); });
}

class ModalDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override
    {
        ++g_running;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { Ended(); }
};

} // namespace

Activity::Activity()
{
    ++g_running;
}

Activity::~Activity()
{
    Ended();
    // Back to where the command began, unless the control is gone or hidden
    // or the focus is in another window.
    wxWindow* focused = wxWindow::FindFocus();
    if (focus_ && focused != focus_ && (!focused || wxGetTopLevelParent(focused) == wxGetTopLevelParent(focus_))
        && focus_->IsShownOnScreen() && focus_->IsEnabled())
        focus_->SetFocus();
}

std::unique_ptr<Activity> Activity::Begin()
{
    if (g_running > 0)
        return nullptr;
    auto activity = std::make_unique<Activity>();
    activity->focus_ = wxWindow::FindFocus();
    return activity;
}

bool Activity::Running()
{
    return g_running > 0;
}

void Activity::WhenIdle(wxEvtHandler* owner, std::function<void()> work)
{
    if (g_running == 0) {
        work();
        return;
    }
    for (Deferred& d : Waiting())
        if (d.owner.get() == owner) {
            d.work = std::move(work);
            return;
        }
    Waiting().push_back({owner, std::move(work)});
}

void Activity::WatchModalDialogs()
{
    // Registered before any other hook, so asked last: a dialog that another
    // hook answers without showing it (a test's) never reaches this one, and
    // this one's Exit comes for every Enter.  It lives as long as the process.
    static ModalDialogs* hook = nullptr;
    if (!hook) {
        hook = new ModalDialogs;
        hook->Register();
    }
}
