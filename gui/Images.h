// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <wx/bitmap.h>

// Loads "./theFerrox.app/Contents/Resources/" + name (relative to the working directory).
wxBitmap LoadResourceBitmap(const wxString& name);
