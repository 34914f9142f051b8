// SPDX-License-Identifier: Apache-2.0
#include "gui/Images.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/translation.h>

wxBitmap LoadResourceBitmap(const wxString& name)
{
    const wxString path = "./theFerrox.app/Contents/Resources/" + name;
    // One clear message for a missing file instead of the stream's two.
    if (!wxFileName::FileExists(path)) {
        wxLogError(_("Can't load image from file '%s': file does not exist."), path);
        return wxBitmap();
    }
    wxImage image(path, wxBITMAP_TYPE_ANY);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}
