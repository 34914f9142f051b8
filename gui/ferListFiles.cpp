// SPDX-License-Identifier: Apache-2.0
// The file list's gestures: a double-click or Enter decrypts, Backspace or
// Delete deletes.  The commands themselves are the window's (FileCommands);
// the list forwards to them.
#include "gui/ferList.h"

#include "gui/FileCommands.h"

bool ferList::AddFile(const wxString& path, const wxString& keyName)
{
    return commands_ && commands_->AddFile(path, keyName);
}

void ferList::AddFiles(const wxArrayString& paths, const wxString& keyName)
{
    if (commands_)
        commands_->AddFiles(paths, keyName);
}

void ferList::DecryptSelected()
{
    if (commands_)
        commands_->DecryptSelected();
}

void ferList::DeleteSelected()
{
    if (commands_)
        commands_->DeleteSelected();
}

void ferList::CheckVault()
{
    if (commands_)
        commands_->CheckVault();
}

void ferList::OnItemActivated(wxDataViewEvent& event)
{
    const long row = RowOf(event.GetItem());
    if (commands_ && row >= 0)
        commands_->Activate(row);
}

void ferList::OnListKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (code != WXK_BACK && code != WXK_DELETE) {
        event.Skip();
        return;
    }
    if (commands_)
        commands_->DeleteSelected();
}
