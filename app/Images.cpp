/*
 * Loads an image from the application bundle, giving an empty bitmap on failure.
 */
#include "app/Images.h"

#include <wx/image.h>

wxBitmap LoadResourceBitmap(const wxString& name)
{
    wxImage image("./theFerrox.app/Contents/Resources/" + name, wxBITMAP_TYPE_ANY);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}
