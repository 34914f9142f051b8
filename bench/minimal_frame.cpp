// SPDX-License-Identifier: Apache-2.0
// The smallest window program of the toolkit: an application object and one
// shown frame.  The start-up bench times theFerrox against it.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "minimal frame");
        frame->Show(true);
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
