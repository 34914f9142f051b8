#include "gui/DnDFile.h"

#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

bool DnDFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    ferList* list = owner_ ? owner_->fileList : nullptr;
    if (!list)
        return true;
    list->BeginDrop();
    for (const wxString& name : filenames) {
        // The selection is read anew for every file: a message box in
        // between may have let the user change it.
        const ferKey* keys = list->KeyList();
        const wxString keyName = keys ? keys->SelectedName() : wxString();
        list->AddFile(name, keyName);  // a refused or failed file does not stop the rest
    }
    list->EndDrop();
    return true;
}
