// SPDX-License-Identifier: Apache-2.0
// The main window's widgets and nothing else: the toolbar, menus, status
// line, labels, choice and image buttons made by the window's own code
// (BuildMainWindowWidgets), with plain lists in the place of the program's
// and none of the program's own work (no keychain, vault, crypto library,
// folder watch or update check).  It starts the toolkit as theFerrox does:
// without OpenGL, and with the font configuration loaded on another thread
// while the window is built.  The start-up bench times it beside theFerrox
// and the minimal frame: what the toolkit itself takes to show this window.
//
//   widgets_frame RESOURCES     (the Resources folder of a theFerrox.app bundle)
#include <cstdlib>
#include <thread>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "gui/MainWindowWidgets.h"

class WidgetsApp : public wxApp {
public:
    WidgetsApp() { ::setenv("GDK_GL", "disable", 0); }
    ~WidgetsApp() override
    {
        if (fonts_.joinable())
            fonts_.join();
    }

    bool Initialize(int& argc, wxChar** argv) override
    {
        if (!wxApp::Initialize(argc, argv))
            return false;
        fonts_ = std::thread([] { FcInit(); });
        return true;
    }

    bool OnInit() override
    {
        if (argc < 2)
            return false;
        // The window's images are found as the program finds them: in the
        // bundle, from the folder that holds it.
        wxFileName bundle = wxFileName::DirName(argv[1]);
        for (int up = 0; up < 3; ++up)
            bundle.RemoveLastDir();
        if (!wxSetWorkingDirectory(bundle.GetPath()))
            return false;
        wxImage::AddHandler(new wxPNGHandler);

        auto* frame = new wxFrame(nullptr, wxID_ANY, "widgets frame", wxDefaultPosition, wxSize(640, 520));
        MainWindowHooks hooks;
        hooks.makeLists = [](wxWindow* panel) {
            auto* files = new wxDataViewCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                             wxDV_MULTIPLE | wxDV_HORIZ_RULES);
            auto* rows = new wxDataViewListStore;
            files->AssociateModel(rows);
            rows->DecRef();
            files->AppendTextColumn("File", 0, wxDATAVIEW_CELL_INERT, 300, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
            files->AppendTextColumn("Key", 1, wxDATAVIEW_CELL_INERT, 150, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
            auto* keys = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(250, 120), 0, nullptr,
                                       wxLB_SORT | wxLB_SINGLE);
            keys->Append("work");
            return std::pair<wxWindow*, wxWindow*>(files, keys);
        };
        hooks.vaultChoiceMade = [](MainWindowWidgets& w) { w.vaultChoice->SetSelection(0); };
        const MainWindowWidgets widgets = BuildMainWindowWidgets(*frame, hooks);
        frame->SetStatusText("Vault: DropBox");

        widgets.fileList->SetMinSize(wxSize(-1, 5 * (widgets.fileList->GetCharHeight() + 6) + 30));
        frame->SetMinSize(frame->ClientToWindowSize(frame->GetSizer()->GetMinSize()));
        frame->Layout();
        LetKeyboardReach(*frame, widgets);
        frame->Show(true);
        return true;
    }

private:
    std::thread fonts_;
};

wxIMPLEMENT_APP(WidgetsApp);
