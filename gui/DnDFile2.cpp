// SPDX-License-Identifier: Apache-2.0
// Drop target of the key list: the first dropped file is imported as a key file.
#include "gui/DnDFile2.h"

#include "gui/Activity.h"
#include "gui/ferKey.h"

bool DnDFile2::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    if (filenames.empty() || !g_keyList)
        return false;
    // Nothing happens behind a dialog or under a running command.
    const auto activity = Activity::Begin();
    if (!activity)
        return false;
    return g_keyList->ImportKeys(filenames[0]);
}
