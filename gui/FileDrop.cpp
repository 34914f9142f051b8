// SPDX-License-Identifier: Apache-2.0
#include "gui/FileDrop.h"

#include "gui/Activity.h"

bool FileDrop::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    // Held in a local, so the activity ends only after action_ has returned.
    const auto activity = Activity::Begin();
    if (!activity)
        return false;
    return action_(filenames);
}
