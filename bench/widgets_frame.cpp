// SPDX-License-Identifier: Apache-2.0
// The main window's widgets and nothing else: the same toolbar, menus,
// status line, labels, lists, choice and image buttons, with the same
// styles, colours, fonts, images and sizers, built in the same order, but
// none of the program's own work (no keychain, vault, crypto library, folder
// watch or update check).  It starts the toolkit as theFerrox does: without
// OpenGL, and with the font configuration loaded on another thread while the
// window is built.  The start-up bench times it beside theFerrox and the
// minimal frame: what the toolkit itself takes to show this window.
//
//   widgets_frame RESOURCES     (the folder holding the window's images)
#include <cstdlib>
#include <thread>

#include <fontconfig/fontconfig.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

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
        resources_ = argv[1];
        wxImage::AddHandler(new wxPNGHandler);

        auto* frame = new wxFrame(nullptr, wxID_ANY, "widgets frame", wxDefaultPosition, wxSize(640, 520));
        wxToolBar* toolbar = frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT | wxTAB_TRAVERSAL);
        toolbar->SetBackgroundColour(wxColour(102, 102, 102));
        auto* panel = new wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                           wxTAB_TRAVERSAL | wxNO_BORDER | wxHSCROLL | wxVSCROLL);
        panel->SetScrollRate(0, 0);
        auto* frameSizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(frameSizer);
        frameSizer->Add(panel, 1, wxEXPAND);
        panel->SetBackgroundColour(wxColour(119, 144, 192));

        auto* fileMenu = new wxMenu;
        fileMenu->Append(wxID_EXIT, "E&xit\tCtrl-Q");
        fileMenu->Append(wxID_ABOUT, "&About...\tCtrl-A", "Show about dialog");
        for (const char* item : {"Reset Dropbox Path", "Add Vault", "Rename Vault", "Forget Vault", "Move Keychain",
                                 "Check Vault"})
            fileMenu->Append(wxID_ANY, item, item);
        auto* helpMenu = new wxMenu;
        helpMenu->Append(wxID_ANY, "Video Help", "Watch Video Help");
        auto* menuBar = new wxMenuBar;
        menuBar->Append(fileMenu, "&File");
        menuBar->Append(helpMenu, "&Help");
        frame->SetMenuBar(menuBar);
        frame->CreateStatusBar(1);

        const wxFont bold(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
        const auto label = [panel, &bold](const wxString& text, bool isBold) {
            auto* l = new wxStaticText(panel, wxID_STATIC, text);
            l->SetForegroundColour(*wxBLACK);
            if (isBold)
                l->SetFont(bold);
            return l;
        };
        auto* mainSizer = new wxBoxSizer(wxVERTICAL);
        auto* topRow = new wxBoxSizer(wxHORIZONTAL);
        mainSizer->Add(topRow, 0, wxALL, 5);
        auto* keyColumn = new wxBoxSizer(wxVERTICAL);
        wxStaticText* keyLabel = label("Key List", true);
        auto* files = new wxDataViewCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxDV_MULTIPLE | wxDV_HORIZ_RULES);
        auto* rows = new wxDataViewListStore;
        files->AssociateModel(rows);
        rows->DecRef();
        auto* keys = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(250, 120), 0, nullptr,
                                   wxLB_SORT | wxLB_SINGLE);
        keys->Append("work");
        keyColumn->Add(keyLabel, 0, wxALL, 5);
        keyColumn->Add(keys, 0, wxALL, 5);
        keyColumn->Add(new wxBoxSizer(wxHORIZONTAL), 0, wxALL, 5);

        toolbar->SetToolBitmapSize(wxSize(48, 48));
        const auto tool = [this, toolbar](const wxString& text, const wxString& image) {
            toolbar->AddTool(wxID_ANY, text, Image(image));
        };
        tool(wxEmptyString, "toolbarPro.png");
        toolbar->AddSeparator();
        tool("  Create Key  ", "createKey.png");
        tool("  Help  ", "help.png");
        tool("Export Key", "export.png");
        tool("Add Vault", "vaultAdd.png");

        auto* vaultColumn = new wxBoxSizer(wxVERTICAL);
        const wxString firstVault[] = {"DropBox"};
        auto* vaults = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxSize(250, -1), 1, firstVault);
        vaults->SetSelection(0);
        files->MoveAfterInTabOrder(vaults);
        vaultColumn->Add(label("Vault Folders", true), 0, wxALL, 5);
        vaultColumn->Add(vaults, 0, wxALL, 5);
        topRow->Add(vaultColumn, 0, wxALL, 5);
        topRow->Add(keyColumn, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
        files->AppendTextColumn("File", 0, wxDATAVIEW_CELL_INERT, 300, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
        files->AppendTextColumn("Key", 1, wxDATAVIEW_CELL_INERT, 150, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
        mainSizer->Add(label("File List", true), 0, wxALL, 5);
        mainSizer->Add(files, 1, wxEXPAND);
        frame->SetStatusText("Vault: DropBox");

        auto* bottomColumn = new wxBoxSizer(wxVERTICAL);
        for (const auto& [image, hint] : {std::pair<const char*, const char*>{"addFiles.png", "(Or Drag a file to file list)"},
                                          {"upload.png", "(Or Double-click file in file list)"}}) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxBitmapButton(panel, wxID_ANY, Image(image)), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
            row->Add(label(hint, false), 0, wxALL, 5);
            bottomColumn->Add(row, 0, wxALL, 5);
        }
        mainSizer->Add(bottomColumn, 0, wxALL, 10);

        toolbar->Realize();
        panel->SetSizer(mainSizer);
        files->SetMinSize(wxSize(-1, 5 * (files->GetCharHeight() + 6) + 30));
        frame->SetMinSize(frame->ClientToWindowSize(frameSizer->GetMinSize()));
        frame->Layout();
        frame->Show(true);
        return true;
    }

private:
    wxBitmap Image(const wxString& name) const
    {
        wxImage image(resources_ + "/" + name, wxBITMAP_TYPE_PNG);
        return image.IsOk() ? wxBitmap(image) : wxBitmap();
    }

    wxString resources_;
    std::thread fonts_;
};

wxIMPLEMENT_APP(WidgetsApp);
