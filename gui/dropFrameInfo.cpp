// SPDX-License-Identifier: Apache-2.0
// The main window's information commands: the one-time update check at the
// first idle moment, the help links and the About box.
#include "gui/dropFrame.h"

#include <string>

#include <wx/aboutdlg.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "core/config/Keychain.h"
#include "core/info/About.h"
#include "core/info/UpdateCheck.h"
#include "gui/UpdateFetch.h"
#include "gui/Activity.h"
#include "gui/WindowPlacement.h"
#include "gui/ferList.h"

namespace {

void ShowUpdateDialog(wxWindow* parent, const wxString& keychain, int version)
{
    wxDialog dlg(parent, wxID_ANY, fx::kUpdateCaption, wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE, "dialog");
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* text = new wxStaticText(&dlg, wxID_STATIC, fx::NewVersionSentence(version), wxDefaultPosition,
                                  wxDefaultSize, 0, "staticText");
    sizer->Add(text, 0, wxALL, 10);

    auto* download = new wxHyperlinkCtrl(&dlg, wxID_ANY, fx::kDownloadLinkText,
                                         fx::SiteUrl(keychain, fx::kDownloadPath), wxDefaultPosition,
                                         wxDefaultSize, wxHL_DEFAULT_STYLE, "hyperlink");
    sizer->Add(download, 0, wxALL, 10);

    auto* notes = new wxHyperlinkCtrl(&dlg, wxID_ANY, fx::kReleaseNotesLinkText,
                                      fx::SiteUrl(keychain, fx::kReleaseNotesPath), wxDefaultPosition,
                                      wxDefaultSize, wxHL_DEFAULT_STYLE, "hyperlink");
    sizer->Add(notes, 0, wxALL, 10);

    auto* close = new wxButton(&dlg, wxID_OK, "&Close", wxDefaultPosition, wxDefaultSize, 0,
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

    {
        const Activity checking;
        CheckForUpdate();
    }

    if (vaultMissing_)
        fileList_->Hide();
}

void dropFrame::CheckForUpdate()
{
    std::string page;
    if (!fx::FetchFirstRead(fx::SiteUrl(keychain_.Path(), fx::kVersionPagePath), fx::kVersionPageReadSize, &page))
        return;
    const int version = fx::ParseVersionPage(page.data(), page.size());
    if (version <= fx::kBuiltInVersion)
        return;
    ShowUpdateDialog(this, keychain_.Path(), version);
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
    info.SetDescription("File Encryption Utility");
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
