// SPDX-License-Identifier: Apache-2.0
#include "gui/ferrox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "core/config/StartupDir.h"
#include "core/info/About.h"
#include "core/info/UpdateCheck.h"
#include "core/crypto/Crypto.h"
#include "gui/Activity.h"
#include "gui/dropFrame.h"
#include "core/config/Keychain.h"
#include "core/config/WindowGeometry.h"
#include "gui/WindowPlacement.h"

ferrox* TheApp()
{
    return dynamic_cast<ferrox*>(wxApp::GetInstance());
}

ferrox::ferrox()
{
    Activity::WatchModalDialogs();
    // The toolkit captions its own message boxes (its log windows) with this
    // name; made from the program file's name it would read "Theferrox".
    SetAppDisplayName("theFerrox");
}

bool ferrox::Initialize(int& argc, wxChar** argv)
{
    // --help and --version are answered on the terminal, without a display.
    for (int i = 1; i < argc; ++i) {
        const wxString word(argv[i]);
        if (word == "--help" || word == "-h") {
            std::fputs(fx::kWindowUsage, stdout);
            std::exit(0);
        }
        if (word == "--version") {
            std::printf("theFerrox %d.%d\n%s\n%s\n", fx::kVersionMajor, fx::kVersionMinor, fx::kCopyrightNotice,
                        fx::kLicenceNotice);
            std::exit(0);
        }
    }
    // The toolkit sets and removes variables of the environment as it
    // starts; the warm-up's threads read it.
    if (!wxApp::Initialize(argc, argv))
        return false;
    warmUp_.Start();
    return true;
}

bool ferrox::OnInit()
{
    // The toolkit here leaves the working directory alone; apply the bundle rule.
    fx::ApplyBundleWorkingDirectory(wxStandardPaths::Get().GetExecutablePath());
    StartUp();
    // Once for the program: SHA-256, the random generator and AES, fetched
    // by the warm-up while the window was built (whatever needed them
    // before waited for them there).  A failure shows over the window.
    warmUp_.AwaitCrypto();
    fx::RegisterCrypto();
    return true;
}

namespace {
// Under a window manager the toolkit's first show of a frame waits for the
// frame's extents and meanwhile realizes it at a placeholder width of two
// pixels, which GTK then hands to the menu bar and the toolbar (a
// Gtk-CRITICAL and a Gtk-WARNING at every start).  Given its real size
// first, the frame is realized at that size.
void RealizeAtItsSize(wxTopLevelWindow& window)
{
    const wxSize size = window.GetSize();
    GtkAllocation real{0, 0, size.x, size.y};
    gtk_widget_set_allocation(window.GetHandle(), &real);
}
} // namespace

void ferrox::QuietRelease::operator()(wxSingleInstanceChecker* checker) const
{
    wxLogNull quiet;
    delete checker;
}

dropFrame* ferrox::StartUp()
{
    // The toolkit has started without GL.
    withoutGl_.Restore();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);

    keychainMoved = keychain_.Open();

    // The window reopens where it was closed, kept on a display and no smaller
    // than its content needs.
    const fx::WindowGeometry stored = fx::ReadWindowGeometry(*keychain_.Config());
    const wxRect wanted(stored.x, stored.y, stored.width, stored.height);
    // Created no smaller than the default size: the frame measures the room its
    // bars take from its size, and a tiny frame has no room to measure.
    const fx::WindowGeometry standard;
    const wxSize initial(std::max(wanted.width, standard.width), std::max(wanted.height, standard.height));
    // Where the same user's program already runs, its window likely stands
    // at the stored place: this one opens beside it, not exactly over it.
    running_.reset(new wxSingleInstanceChecker);
    const bool another = running_->Create(".theFerrox.lock", wxGetHomeDir())
        && running_->IsAnotherRunning();
    auto* frame = new dropFrame(keychain_, nullptr, "theFerrox", wanted.GetPosition(), initial);
    frame->SetSize(another ? NextWindowPlace(wxRect(wanted.GetPosition(), initial), frame->GetMinSize())
                           : PlaceOnDisplays(wanted, frame->GetMinSize()));
    RealizeAtItsSize(*frame);
    frame->Show(true);
    SetTopWindow(frame);
    // A program-folder keychain that could not be used: said once, over the window.
    const fx::KeyMessage& notice = keychain_.StartNotice();
    if (!notice.empty())
        wxMessageBox(notice.text, notice.caption, wxOK | wxICON_EXCLAMATION, frame);
    return frame;
}

dropFrame* ferrox::OpenWindow(const wxWindow* from)
{
    // The window it was asked from, so that the two do not lie exactly over each other.
    const wxRect near = from ? from->GetRect() : wxRect();
    const fx::WindowGeometry standard;
    const wxSize initial(std::max(near.width, standard.width), std::max(near.height, standard.height));
    auto* frame = new dropFrame(keychain_, nullptr, "theFerrox", near.GetPosition(), initial);
    frame->SetSize(NextWindowPlace(wxRect(near.GetPosition(), initial), frame->GetMinSize()));
    RealizeAtItsSize(*frame);
    frame->Show(true);
    return frame;
}
