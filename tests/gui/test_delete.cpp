// SPDX-License-Identifier: Apache-2.0
// Deleting vault files with Backspace or Delete on the file list.
#include "gui/FileListFixture.h"

#include <gio/gio.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/wfstream.h>

namespace {

wxString Ask(const wxString& name)
{
    return "Are you sure you want to delete " + name + " from your vault?";
}

} // namespace

class DeleteTest : public FileListTest {
protected:
    // Leaves three files under the key Work, sorted ascending, so that the tests can name rows by
    // number: 0 is a.txt, 1 is b.txt, 2 is c.txt. The base SetUp must come first, because it
    // starts the program and sets list.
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

    // The desktop's trash, where the toolkit's file library puts them.
    static wxString Trash() { return wxString::FromUTF8(g_get_user_data_dir()) + "/Trash"; }
    bool InTrash(const wxString& name) const
    {
        return wxFileExists(Trash() + "/files/" + name) && wxFileExists(Trash() + "/info/" + name + ".trashinfo");
    }
    void EmptyTrash() const { wxFileName::Rmdir(Trash(), wxPATH_RMDIR_RECURSIVE); }
};

TEST_F(DeleteTest, SeveralFilesAreAskedAboutOnceAndGoToTheTrashTogether)
{
    for (int key : {WXK_BACK, WXK_DELETE}) {
        SCOPED_TRACE(key);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            if (list->FindRow(name) < 0) {
                ASSERT_TRUE(list->AddFile(Source(name, "again"), "Work"));
            }
        }
        list->SortRows();
        const std::vector<wxString> all = {list->RecordAt(0)->fileName, list->RecordAt(1)->fileName,
                                           list->RecordAt(2)->fileName};
        // No is the answer a stray Return gives: nothing goes.
        SelectRows({0, 1, 2});
        FX_TEST_DIALOG(Press(key), ExpectCautious("Delete Files?", fx::DescribeDeleteQuestion(all).question, wxID_NO));
        EXPECT_EQ(3u, list->RecordCount());
        EXPECT_EQ(3u, list->SelectedRows().size());

        // Yes: all three into the trash, one box for them.
        FX_TEST_DIALOG(Press(key), ExpectCautious("Delete Files?", fx::DescribeDeleteQuestion(all).question, wxID_YES),
                       ExpectInfo("Files Deleted", "3 files moved to the trash"));
        EXPECT_EQ(0u, list->RecordCount());
        for (const wxString& name : all) {
            EXPECT_FALSE(InVault(name)) << name;
            EXPECT_TRUE(InTrash(name)) << name;
            EXPECT_EQ("Unknown", SavedIndexKey(name)) << name;
        }
        EmptyTrash();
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
            FX_TEST_DIALOG(Press(WXK_DELETE), ExpectCautious("Delete File?", Ask(names[0]), wxID_YES),
                           ExpectInfo("Success", "File has been successfully deleted"));
        } else {
            FX_TEST_DIALOG(Press(WXK_DELETE),
                           ExpectCautious("Delete Files?", fx::DescribeDeleteQuestion(names).question, wxID_YES),
                           ExpectInfo("Files Deleted", "2 files moved to the trash"));
        }
        for (const wxString& name : names) {
            EXPECT_FALSE(InVault(name)) << name;
            EXPECT_TRUE(InTrash(name)) << name;
        }
        EmptyTrash();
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
                   ExpectCautious("Delete Files?", fx::DescribeDeleteQuestion({"a.txt", "b.txt", "c.txt"}).question,
                                  wxID_YES),
                   ExpectInfo("Files Deleted", "3 files moved to the trash"));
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
    // One file: its own question, its own box.
    SelectRows({0});
    FX_TEST_DIALOG(Press(WXK_DELETE), ExpectCautious("Delete File?", Ask("a.txt"), wxID_YES),
                   ExpectError("Failure", "File could not be deleted: " + VaultDir() + "/a.txt: No such file or directory"));
    EXPECT_EQ(0, list->FindRow("a.txt"));
    EXPECT_EQ("Work", SavedIndexKey("a.txt"));
    // With another: the other goes, the summary names the failure, and the
    // failed row stays selected.
    SelectRows({0, 1});
    FX_TEST_DIALOG(Press(WXK_DELETE),
                   ExpectCautious("Delete Files?", fx::DescribeDeleteQuestion({"a.txt", "b.txt"}).question, wxID_YES),
                   ExpectError("Files Deleted", "1 file moved to the trash\n1 could not be deleted:\na.txt: File could not be "
                                                "deleted: " + VaultDir() + "/a.txt: No such file or directory"));
    EXPECT_EQ(0, list->FindRow("a.txt"));
    EXPECT_EQ(2u, list->RecordCount());
    EXPECT_EQ(std::vector<long>{0}, list->SelectedRows());
    EXPECT_EQ("Work", SavedIndexKey("a.txt"));
    EXPECT_FALSE(InVault("b.txt"));
    EXPECT_TRUE(InTrash("b.txt"));
    EmptyTrash();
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
