// SPDX-License-Identifier: Apache-2.0
// The file list inside the real main window, with two keys in the keychain
// ("Work", password-based; "Family", generated) and the Dropbox vault open.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/progdlg.h>

#include "support/Folder.h"
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/FileDrop.h"
#include "core/vault/VaultIndex.h"
#include "gui/ferList.h"

// The files in a folder, hidden ones too, sorted.
inline std::vector<std::string> Listing(const wxString& dir)
{
    return ListFolder(dir, Listed::Files);
}

// A click on a column header of the list.
inline void ClickColumn(ferList* list, int column)
{
    // A click outside any column carries none.
    wxDataViewColumn* clicked = column >= 0 ? list->GetColumn(static_cast<unsigned int>(column)) : nullptr;
    wxDataViewEvent event(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, list, clicked);
    list->GetEventHandler()->ProcessEvent(event);
}

// A click on a progress window's Cancel button.
inline void PressCancel(wxProgressDialog& dialog)
{
    auto* cancel = wxDynamicCast(dialog.FindWindow(wxID_CANCEL), wxButton);
    ASSERT_NE(cancel, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
}

// Rows as (File, Key).
using RowList = std::vector<std::pair<std::string, std::string>>;

// 32 bytes 0x00..0x1f as Base64.
inline const char* kFamilyKeyText = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

class FileListTest : public GuiTest {
protected:
    ferList* list = nullptr;

    void SetUp() override
    {
        GuiTest::SetUp();
        WriteKeychain(KeychainText().Keys({{"Work", 0, "correct horse"}, {"Family", 1, kFamilyKeyText}}));
        MakeVault();
        ASSERT_NE(StartProgram(), nullptr);
        list = frame->FileList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(2, list->GetColumnCount());
        ASSERT_EQ(VaultDir(), list->VaultDir());
        ASSERT_TRUE(frame->Session().Index());
        Log().Clear();
    }

    void SelectKey(const wxString& name)
    {
        if (name.empty())
            frame->KeyList()->SetSelection(wxNOT_FOUND);
        else
            ASSERT_TRUE(frame->KeyList()->SetStringSelection(name)) << name.utf8_string();
    }

    // Drops the files on the list through its drop target.
    void Drop(const std::vector<wxString>& paths)
    {
        wxArrayString names;
        for (const wxString& p : paths)
            names.Add(p);
        auto* target = dynamic_cast<FileDrop*>(list->GetDropTarget());
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target->OnDropFiles(0, 0, names));
    }

    // A plain file of the test's temp folder with these bytes.
    wxString Source(const wxString& name, const std::string& bytes)
    {
        const wxString path = Temp(name);
        WriteBytes(path, bytes);
        return path;
    }

    // Rows as (File, Key) from the top, checked against their records.
    RowList Rows(const ferList* of = nullptr) const
    {
        const ferList* l = of ? of : list;
        RowList rows;
        for (long row = 0; row < l->RowCount(); ++row) {
            const FileRecord* r = l->RecordAt(row);
            EXPECT_NE(r, nullptr);
            if (!r)
                continue;
            EXPECT_EQ(l->CellText(row, 0), r->fileName);
            EXPECT_EQ(l->CellText(row, 1), r->keyName);
            rows.emplace_back(r->fileName.utf8_string(), r->keyName.utf8_string());
        }
        return rows;
    }

    // The key recorded in the saved "vault.conf" for a file.
    wxString SavedIndexKey(const wxString& fileName) const
    {
        return fx::VaultIndex(VaultDir()).KeyFor(fileName);
    }

    void SelectRows(const std::vector<long>& rows)
    {
        list->UnselectAll();
        for (long row : rows)
            list->SelectRow(row);
    }

    // Double-click on a row: the toolkit's activation event.
    void Activate(long row)
    {
        // The toolkit selects the row a double-click lands on.
        list->UnselectAll();
        list->SelectRow(row);
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_ACTIVATED, list, list->ItemOf(row));
        list->GetEventHandler()->ProcessEvent(event);
    }
};
