// SPDX-License-Identifier: Apache-2.0
#include "gui/FileDrop.h"

bool FileDrop::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    // The action must not be empty; its false tells wx the drop was refused.
    return action_(filenames);
}
