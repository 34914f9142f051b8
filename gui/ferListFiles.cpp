// SPDX-License-Identifier: Apache-2.0
// The file list's gestures: a double-click or Enter decrypts, Backspace or
// Delete deletes.  The commands themselves are the window's (FileCommands);
// the list forwards to them.
#include "gui/ferList.h"

#include "gui/Activity.h"
#include "gui/FileCommands.h"

bool ferList::AddFile(const wxString& path, const wxString& keyName)
{
    return commands_->AddFile(path, keyName);
}

void ferList::AddFiles(const wxArrayString& paths, const wxString& keyName)
{
    commands_->AddFiles(paths, keyName);
}

void ferList::DecryptSelected()
{
    commands_->DecryptSelected();
}

void ferList::DeleteSelected()
{
    commands_->DeleteSelected();
}

void ferList::CheckVault()
{
    commands_->CheckVault();
}

void ferList::OnItemActivated(wxDataViewEvent& event)
{
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    // Enter with several rows selected decrypts them all, as the decrypt
    // button does; a double-click selects its row alone first.
    if (SelectedRows().size() > 1) {
        commands_->DecryptSelected();
        return;
    }
    if (const FileRecord* record = RecordAt(RowOf(event.GetItem())))
        commands_->SaveDecrypted(*record);
}

void ferList::OnListKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (code != WXK_BACK && code != WXK_DELETE) {
        event.Skip();
        return;
    }
    const auto activity = Activity::Begin();
    if (!activity)
        return;
    commands_->DeleteSelected();
}

