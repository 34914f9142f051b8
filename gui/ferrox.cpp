#include "gui/ferrox.h"

#include <wx/config.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "core/config/StartupDir.h"
#include "gui/dropFrame.h"
#include "core/config/Keychain.h"

ferrox* TheApp()
{
    return dynamic_cast<ferrox*>(wxApp::GetInstance());
}

bool ferrox::OnInit()
{
    // The toolkit here leaves the working directory alone; apply the bundle rule.
    fx::ApplyBundleWorkingDirectory(wxStandardPaths::Get().GetExecutablePath());
    StartUp();
    return true;
}

dropFrame* ferrox::StartUp()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);

    keychainMoved = fx::OpenKeychain();

    wxConfigBase* cfg = fx::Keychain();
    const int sizeX = cfg->ReadLong("/General/sizeX", 560);
    const int sizeY = cfg->ReadLong("/General/sizeY", 580);
    const int posX = cfg->ReadLong("/General/posX", 10);
    const int posY = cfg->ReadLong("/General/posY", 100);

    auto* frame = new dropFrame(nullptr, "theFerrox", wxPoint(posX, posY), wxSize(sizeX, sizeY));
    frame->Show(true);
    SetTopWindow(frame);
    return frame;
}
