// SPDX-License-Identifier: Apache-2.0
// Deleting vault files with Backspace or Delete on the file list.
#include "gui/FileListFixture.h"

#include <wx/fileconf.h>
#include <wx/wfstream.h>

namespace {

wxString Ask(const wxString& name)
{
    return "Are you sure you want to delete " + name + " from your vault?";
}

} // namespace

class DeleteTest : public FileListTest {
protected:
    void SetUp() override
    {
        FileListTest::SetUp();
        SelectKey("Work");
        FX_TEST_DIALOG(Drop({Source("a.txt", "A"), Source("b.txt", "B"), Source("c.txt", "C")}),
                       ExpectInfo("Encrypting Finished", "3 of 3 files encrypted"));
        ClickFileColumn();  // ascending: a, b, c
        ASSERT_EQ((RowList{
                      {"a.txt", "Work"}, {"b.txt", "Work"}, {"c.txt", "Work"}}),
                  Rows());
    }

    void ClickFileColumn() { ClickColumn(list, 0); }

    // A key press while the list has the focus: the toolkit hands the
    // table's key-down events to the list.
    void Press(int keyCode)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = keyCode;
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }

    bool InVault(const wxString& name) const { return wxFileExists(VaultDir() + "/" + name); }
};

TEST_F(DeleteTest, AnswersGoRowByRowFromTheTopAndNoStops)
{
    for (int key : {WXK_BACK, WXK_DELETE}) {
        SCOPED_TRACE(key);
        if (list->FindRow("a.txt") < 0) {
            ASSERT_TRUE(list->AddFile(Source("a.txt", "A"), "Work"));
        }
        list->SortRows();
        ASSERT_EQ(0, list->FindRow("a.txt"));

        SelectRows({0, 1, 2});
        FX_TEST_DIALOG(Press(key), ExpectQuestion("Delete File?", Ask("a.txt"), true),
                       ExpectInfo("Success", "File has been successfully deleted"),
                       ExpectQuestion("Delete File?", Ask("b.txt"), false));
        EXPECT_FALSE(InVault("a.txt"));
        EXPECT_EQ(-1, list->FindRow("a.txt"));
        EXPECT_EQ("Unknown", SavedIndexKey("a.txt"));
        EXPECT_EQ(2u, list->RecordCount());
        for (const char* kept : {"b.txt", "c.txt"}) {
            EXPECT_TRUE(InVault(kept)) << kept;
            EXPECT_GE(list->FindRow(kept), 0) << kept;
            EXPECT_EQ("Work", SavedIndexKey(kept)) << kept;
        }
    }
}

TEST_F(DeleteTest, OnlyTheSelectedFilesAreAskedAbout)
{
    // The table moves the selection to a neighbour when a selected row goes:
    // that neighbour is no file the user chose, and is not asked about.
    for (const std::vector<long>& chosen : {std::vector<long>{0}, std::vector<long>{1}, std::vector<long>{0, 2}}) {
        SCOPED_TRACE(chosen.size());
        std::vector<wxString> names;
        for (long row : chosen)
            names.push_back(list->RecordAt(row)->fileName);
        // As clicks do: the first chosen row is the current one too.
        list->UnselectAll();
        list->SetCurrentRow(chosen[0]);
        for (long row : chosen)
            list->SelectRow(row);
        ASSERT_EQ(chosen, list->SelectedRows());
        if (names.size() == 1) {
            FX_TEST_DIALOG(Press(WXK_DELETE), ExpectQuestion("Delete File?", Ask(names[0]), true),
                           ExpectInfo("Success", "File has been successfully deleted"));
        } else {
            FX_TEST_DIALOG(Press(WXK_DELETE), ExpectQuestion("Delete File?", Ask(names[0]), true),
                           ExpectInfo("Success", "File has been successfully deleted"),
                           ExpectQuestion("Delete File?", Ask(names[1]), true),
                           ExpectInfo("Success", "File has been successfully deleted"));
        }
        for (const wxString& name : names)
            EXPECT_FALSE(InVault(name)) << name;
        EXPECT_EQ(0u, list->SelectedRows().size());
        // The three files again, for the next case.
        for (const wxString& name : names)
            ASSERT_TRUE(list->AddFile(Source(name, "again"), "Work"));
        ClickFileColumn();
        ClickFileColumn();
        ASSERT_EQ(3, list->RowCount());
    }
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(InVault(name)) << name;
}

TEST_F(DeleteTest, DeletingEveryRowRemovesTheIndexGroup)
{
    SelectRows({0, 1, 2});
    FX_TEST_DIALOG(Press(WXK_DELETE),
                   ExpectQuestion("Delete File?", Ask("a.txt"), true),
                   ExpectInfo("Success", "File has been successfully deleted"),
                   ExpectQuestion("Delete File?", Ask("b.txt"), true),
                   ExpectInfo("Success", "File has been successfully deleted"),
                   ExpectQuestion("Delete File?", Ask("c.txt"), true),
                   ExpectInfo("Success", "File has been successfully deleted"));
    EXPECT_EQ(0, list->RowCount());
    EXPECT_EQ(0u, list->RecordCount());
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_FALSE(InVault(name)) << name;

    wxFileInputStream in(VaultDir() + "/vault.conf");
    ASSERT_TRUE(in.IsOk());
    wxFileConfig saved(in);
    EXPECT_FALSE(saved.HasGroup("FileManager"));
}

TEST_F(DeleteTest, FileRemovedOutsideTheProgramFailsAndKeepsItsRow)
{
    ASSERT_TRUE(wxRemoveFile(VaultDir() + "/a.txt"));
    SelectRows({0, 1});
    FX_TEST_DIALOG(Press(WXK_DELETE), ExpectQuestion("Delete File?", Ask("a.txt"), true),
                   ExpectError("Failure", "File could not be deleted: " + VaultDir() + "/a.txt: No such file or directory"));
    EXPECT_EQ(0, list->FindRow("a.txt"));
    EXPECT_EQ(3u, list->RecordCount());
    EXPECT_EQ("Work", SavedIndexKey("a.txt"));
    EXPECT_TRUE(InVault("b.txt"));  // the rows after the failure are not asked about
}

TEST_F(DeleteTest, OtherKeysAndEmptySelectionDeleteNothing)
{
    SelectRows({1});
    for (int key : {int('A'), int(WXK_DOWN), int(WXK_RETURN), int(WXK_NUMPAD_DELETE)}) {
        SCOPED_TRACE(key);
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        list->OnListKeyDown(event);
        EXPECT_TRUE(event.GetSkipped());  // left to the list's own handling
        Press(key);
    }
    SelectRows({});
    Press(WXK_DELETE);
    EXPECT_EQ(3, list->RowCount());
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(InVault(name)) << name;
}
