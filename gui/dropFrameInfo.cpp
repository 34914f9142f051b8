// SPDX-License-Identifier: Apache-2.0
// The main window's information commands: the one-time update check at the
// first idle moment, the help links and the About box.
#include "gui/dropFrame.h"

#include <memory>
#include <string>

#include <wx/aboutdlg.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include "core/config/Keychain.h"
#include "core/config/KeychainMessages.h"
#include "core/config/UpdateSetting.h"
#include "core/info/About.h"
#include "core/info/UpdateCheck.h"
#include "gui/UpdateFetch.h"
#include "gui/Activity.h"
#include "gui/WindowPlacement.h"
#include "gui/ferList.h"

namespace {

void ShowUpdateDialog(wxWindow* parent, const wxString& keychain, int version)
{
    wxDialog dlg(parent, wxID_ANY, wxGetTranslation(fx::kUpdateCaption), wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE, "dialog");
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* text = new wxStaticText(&dlg, wxID_STATIC, fx::NewVersionSentence(version), wxDefaultPosition,
                                  wxDefaultSize, 0, "staticText");
    sizer->Add(text, 0, wxALL, 10);

    auto* download = new wxHyperlinkCtrl(&dlg, wxID_ANY, wxGetTranslation(fx::kDownloadLinkText),
                                         fx::SiteUrl(keychain, fx::kDownloadPath), wxDefaultPosition,
                                         wxDefaultSize, wxHL_DEFAULT_STYLE, "hyperlink");
    sizer->Add(download, 0, wxALL, 10);

    auto* notes = new wxHyperlinkCtrl(&dlg, wxID_ANY, wxGetTranslation(fx::kReleaseNotesLinkText),
                                      fx::SiteUrl(keychain, fx::kReleaseNotesPath), wxDefaultPosition,
                                      wxDefaultSize, wxHL_DEFAULT_STYLE, "hyperlink");
    sizer->Add(notes, 0, wxALL, 10);

    auto* close = new wxButton(&dlg, wxID_OK, _("&Close"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
    // Close is the default and the focused button: Return closes the dialog
    // instead of following the first link.
    close->SetDefault();
    sizer->Add(close, 0, wxALL | wxALIGN_CENTER, 10);

    dlg.SetSizer(sizer);
    dlg.Fit();
    dlg.Centre(wxBOTH);
    // The links know their final size only once they are on screen: lay the
    // dialog out again then, so that the button keeps its full size and label.
    dlg.Bind(wxEVT_SHOW, [&dlg, close](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown())
            return;
        dlg.CallAfter([&dlg, close]() {
            for (wxWindow* child : dlg.GetChildren())
                child->InvalidateBestSize();
            dlg.GetSizer()->SetSizeHints(&dlg);
            dlg.Layout();
            dlg.Centre(wxBOTH);
            close->SetFocus();
        });
    });
    close->SetFocus();
    dlg.ShowModal();
}

} // namespace

void dropFrame::OnFirstIdle(wxIdleEvent&)
{
    // Never again in this run.
    Unbind(wxEVT_IDLE, &dropFrame::OnFirstIdle, this);

    // The check goes on in the background: nothing waits for it.
    CheckForUpdate();

    if (vaultMissing_)
        fileList_->Hide();
}

void dropFrame::CheckForUpdate()
{
    if (!fx::CheckForUpdatesEnabled(keychain_.Path()))
        return;
    // The window takes commands while the page is on its way; the dialog
    // waits until none runs (and is never shown once the window has gone,
    // which cancels the fetch with it).
    updateFetch_ = std::make_shared<fx::PageFetch>(
        fx::SiteUrl(keychain_.Path(), fx::kVersionPagePath), fx::kVersionPageReadSize,
        [this](const std::string& page) {
            const int version = fx::ParseVersionPage(page.data(), page.size());
            if (version <= fx::kBuiltInVersion)
                return;
            // Owned by the fetch, which goes with the window: the window's own
            // deferred work (the re-read on activation) neither replaces it
            // nor is replaced by it.
            Activity::WhenIdle(updateFetch_.get(), [this, version] {
                const Activity showing;
                ShowUpdateDialog(this, keychain_.Path(), version);
            });
        });
}

void dropFrame::OnCheckForUpdates(wxCommandEvent&)
{
    // The item turns the setting as the keychain holds it now (another
    // window may have changed it) and then shows what was stored.
    wxMenuItem* item = GetMenuBar()->FindItem(ID_CHECK_FOR_UPDATES);
    const bool on = fx::CheckForUpdatesEnabled(keychain_.Path());
    const auto activity = Activity::Begin();
    if (!activity) {
        if (item)
            item->Check(on);
        return;
    }
    const fx::ConfigResult result = fx::StoreCheckForUpdates(keychain_, !on);
    if (item)
        item->Check(result.ok() ? !on : on);
    if (result.ok())
        return;
    const fx::KeyMessage message = fx::KeychainFailure(result);
    if (!message.empty())
        wxMessageBox(message.text, message.caption, wxOK | wxICON_EXCLAMATION, this);
}

void dropFrame::OnHomePage(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    wxLaunchDefaultBrowser(fx::SiteUrl(keychain_.Path(), fx::kHomePagePath));
}

void dropFrame::OnTour(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    wxLaunchDefaultBrowser(fx::SiteUrl(keychain_.Path(), fx::kTourPath));
}

void dropFrame::OnAbout(wxCommandEvent&)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    wxAboutDialogInfo info;
    info.AddDeveloper("Mara Lindqvist");
    info.AddDeveloper("Tomasz Ferreira");
    info.SetName("theFerrox");
    info.SetVersion(wxString::Format("%d.%d", fx::kVersionMajor, fx::kVersionMinor));
    info.SetDescription(_("File Encryption Utility"));
    // The licence goes below the copyright notice, where it is always in
    // view (the toolkit hides a separate licence text in a folded pane).
    info.SetCopyright(wxString(fx::kCopyrightNotice) + "\n" + fx::kLicenceNotice);

    // The toolkit's native about box here is a modeless window that returns at
    // once; its generic one, shown modally, keeps the About box modal like
    // every other dialog of the program.
    wxGenericAboutDialog dlg(info, this);
    // Its content alone would leave the title bar too narrow for "About theFerrox".
    MakeRoomForTitle(dlg);
    dlg.ShowModal();
}
