// SPDX-License-Identifier: Apache-2.0
#include "gui/DnDFile.h"

#include "gui/Activity.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

bool DnDFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    ferList* list = owner_ ? owner_->fileList : nullptr;
    if (!list)
        return true;
    // Nothing happens behind a dialog or under a running command.
    const auto activity = Activity::Begin();
    if (!activity)
        return false;
    // Several files are one batch with the key selected now.
    const ferKey* keys = list->KeyList();
    list->AddFiles(filenames, keys ? keys->SelectedName() : wxString());
    return true;
}
