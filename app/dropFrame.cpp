// STUB: replaced by the main window's construction.
#include "app/dropFrame.h"

#include <wx/choice.h>
#include <wx/config.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "keys/ferKey.h"
#include "vault/ferList.h"

wxBEGIN_EVENT_TABLE(dropFrame, wxFrame)
wxEND_EVENT_TABLE()

dropFrame::dropFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(parent, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame")
{
    SetTitle("theFerrox Pro");
    // The frame is the parent of the panel and deletes it, so no destructor code does.
    panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Made before the file list, whose constructor takes this pointer.
    g_keyList = new ferKey(panel);
    sizer->Add(g_keyList, 0, wxALL, 5);
    fileList = new ferList(panel, g_keyList);
    // Proportion 1 gives the file list all spare height; the key list, with 0, keeps its own.
    sizer->Add(fileList, 1, wxEXPAND);
    panel->SetSizer(sizer);
}

dropFrame::~dropFrame()
{
    // Get(false) does not create a configuration object, so without one the position and size are
    // not saved.
    wxConfigBase* cfg = wxConfigBase::Get(false);
    if (!cfg)
        return;
    const wxRect r = GetRect();
    cfg->Write("/General/sizeX", r.width);
    cfg->Write("/General/sizeY", r.height - 55);
    cfg->Write("/General/posX", r.x);
    cfg->Write("/General/posY", r.y);
}

void dropFrame::OnQuit(wxCommandEvent&) { Close(true); }
void dropFrame::OnCreateKey(wxCommandEvent&) {}
void dropFrame::OnExportKey(wxCommandEvent&) {}
void dropFrame::OnAddFile(wxCommandEvent&) {}
void dropFrame::OnDecryptFile(wxCommandEvent&) {}
