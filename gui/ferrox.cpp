// SPDX-License-Identifier: Apache-2.0
#include "gui/ferrox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <glib.h>
#include <gtk/gtk.h>
#include <wx/choicdlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "core/config/StartupDir.h"
#include "core/config/Translations.h"
#include "core/info/About.h"
#include "core/info/UpdateCheck.h"
#include "core/crypto/Crypto.h"
#include "core/vault/Outcome.h"
#include "gui/Activity.h"
#include "gui/FileCommands.h"
#include "gui/KeyCommands.h"
#include "gui/KeychainCommands.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"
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
    // The user's language (before the warm-up's threads run: it sets the locale).
    fx::UseUserLanguage(wxStandardPaths::Get().GetExecutablePath());
    warmUp_.Start();
    return true;
}

namespace {
// The files on the command line, as absolute paths (made before the working
// directory changes).  Words from "-" on are options (the toolkit has taken
// its own); "--" ends them.
std::vector<std::string> FilesOfCommandLine(int argc, wxChar** argv)
{
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const wxString word(argv[i]);
        if (options && word == "--") {
            options = false;
            continue;
        }
        if (options && word.StartsWith("-"))
            continue;
        wxFileName name(word);
        name.MakeAbsolute();
        files.emplace_back(name.GetFullPath().fn_str());
    }
    return files;
}

// Brings a main window to the front; where the window manager keeps the
// focus elsewhere, the window asks for the user's attention instead.
gboolean AttentionIfRefused(gpointer data)
{
    std::unique_ptr<wxWeakRef<wxTopLevelWindow>> window(static_cast<wxWeakRef<wxTopLevelWindow>*>(data));
    if (window->get() && !(*window)->IsActive())
        (*window)->RequestUserAttention();
    return G_SOURCE_REMOVE;
}

void BringToFront(wxTopLevelWindow& window)
{
    if (window.IsIconized())
        window.Iconize(false);
    window.Show();
    window.Raise();
    g_timeout_add(300, AttentionIfRefused, new wxWeakRef<wxTopLevelWindow>(&window));
}
} // namespace

bool ferrox::OnInit()
{
    const std::vector<std::string> files = FilesOfCommandLine(argc, argv);
    // The toolkit here leaves the working directory alone; apply the bundle rule.
    fx::ApplyBundleWorkingDirectory(wxStandardPaths::Get().GetExecutablePath());
    // A window of this user's runs on this display: it takes the files (or
    // comes to the front), and this start ends.  A socket that is not the
    // user's own, or no answer, and this start opens a window of its own.
    if (!ClaimDisplay() && handover::SendToRunning(handover::Locate(), files)) {
        gaveOver_ = true;
        running_.reset();
        return true;
    }
    StartUp();
    // Once for the program: SHA-256, the random generator and AES, fetched
    // by the warm-up while the window was built (whatever needed them
    // before waited for them there).  A failure shows over the window.
    warmUp_.AwaitCrypto();
    fx::RegisterCrypto();
    if (!files.empty())
        TakeHandOver(files);
    return true;
}

int ferrox::OnRun()
{
    return gaveOver_ ? 0 : wxApp::OnRun();
}

bool ferrox::ClaimDisplay()
{
    const handover::Place place = handover::Locate();
    running_.reset();
    // A folder that is not the user's own holds no lock of ours: this
    // program then neither hands over nor listens.
    if (!handover::UsableFolder(place))
        return true;
    running_.reset(new wxSingleInstanceChecker);
    const wxString folder = wxString::FromUTF8(place.folder);
    const wxString name = wxFileName(wxString::FromUTF8(place.socket)).GetName() + ".lock";
    return !(running_->Create(name, folder) && running_->IsAnotherRunning());
}

dropFrame* ferrox::HandOverWindow() const
{
    dropFrame* first = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* frame = dynamic_cast<dropFrame*>(window);
        // A closed window waits to be deleted, hidden.
        if (!frame || frame->IsBeingDeleted() || wxPendingDelete.Member(frame) || !frame->IsShown())
            continue;
        if (frame->IsActive())
            return frame;
        if (!first)
            first = frame;
    }
    return first;
}

bool ferrox::TakeHandOver(std::vector<std::string> paths)
{
    dropFrame* frame = HandOverWindow();
    if (!frame)
        return false;
    BringToFront(*frame);
    if (paths.empty())
        return true;
    wxArrayString files;
    for (const std::string& path : paths)
        files.Add(wxString(path.c_str(), *wxConvFileName));
    handedOver_.push_back(files);
    // Never inside the socket's callback: from the event loop, once the
    // window does nothing else.
    CallAfter([this] { RunHandOvers(); });
    return true;
}

void ferrox::RunHandOvers()
{
    dropFrame* frame = HandOverWindow();
    if (!frame) {
        handedOver_.clear();
        return;
    }
    if (runningHandOvers_)
        return;  // the loop below takes it
    if (Activity::Running()) {
        // Owned by the application: the window defers work of its own.
        Activity::WhenIdle(this, [this] { RunHandOvers(); });
        return;
    }
    runningHandOvers_ = true;
    while (!handedOver_.empty()) {
        const wxArrayString paths = handedOver_.front();
        handedOver_.erase(handedOver_.begin());
        frame = HandOverWindow();
        if (frame)
            EncryptHandedOver(*frame, paths);
    }
    runningHandOvers_ = false;
}

void ferrox::EncryptHandedOver(dropFrame& frame, const wxArrayString& paths)
{
    ferList* list = frame.FileList();
    FileCommands* commands = list ? list->Commands() : nullptr;
    ferKey* keys = list ? list->KeyList() : nullptr;
    if (!commands || !keys || !frame.Keys() || frame.Keys()->RefuseWhileLocked())
        return;
    wxString key = keys->SelectedName();
    if (key.empty()) {
        // No key selected: the user picks one.  Without any key the drop's
        // refusal says what is needed.
        keys->LoadKeys();
        wxArrayString names;
        for (const fx::KeyRecord& record : keys->Store().Records())
            names.Add(record.name);
        names.Sort();
        if (!names.empty()) {
            wxSingleChoiceDialog dialog(&frame, fx::Text(fx::Label::PickHandOverKey),
                                        fx::Title(fx::Label::PickHandOverKey), names);
            if (dialog.ShowModal() != wxID_OK || dialog.GetSelection() < 0
                || static_cast<size_t>(dialog.GetSelection()) >= names.size())
                return;
            key = names[static_cast<size_t>(dialog.GetSelection())];
            keys->SelectKey(key);
        }
    }
    commands->Drop(paths, key);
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
    // The first program of this user on this display takes what later
    // starts hand over.  Where another holds the display (its socket was not
    // the user's own, or it did not answer), its window likely stands at the
    // stored place: this one opens beside it, not exactly over it.
    handOverServer_.reset();
    const bool another = !ClaimDisplay();
    if (!another)
        handOverServer_ = handover::Server::Listen(
            handover::Locate(), [this](std::vector<std::string> paths) { return TakeHandOver(std::move(paths)); });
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
    // A protected keychain is unlocked over the window, or the window shows the keys' names only.
    // (Either way the window is ready: a locked one has said so.)
    (void)frame->Protection()->UnlockAtStart();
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
