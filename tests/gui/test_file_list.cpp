// SPDX-License-Identifier: Apache-2.0
// The file list's rows, their records, sorting and the drop target.
#include "gui/FileListFixture.h"

#include "core/vault/VaultFile.h"
#include "gui/VaultOpening.h"

#include <wx/filename.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

TEST_F(FileListTest, RowsOwnTheirRecordsAndAreAppendedInOrder)
{
    list->ClearRows();
    list->AppendRow("a.txt", "Work");
    list->AppendRow("b.txt", "Unknown");
    list->AppendRow("c.txt", "Family");
    EXPECT_EQ((RowList{{"a.txt", "Work"}, {"b.txt", "Unknown"}, {"c.txt", "Family"}}), Rows());
    EXPECT_EQ(3u, list->RecordCount());
    EXPECT_EQ(1, list->FindRow("b.txt"));
    EXPECT_EQ(-1, list->FindRow("B.txt"));

    // Deleting a row releases exactly its record; the others stay attached.
    list->DeleteRow(1);
    EXPECT_EQ(2u, list->RecordCount());
    EXPECT_EQ((RowList{{"a.txt", "Work"}, {"c.txt", "Family"}}), Rows());

    // A new row goes after the remaining ones.
    list->AppendRow("d.txt", "Work");
    EXPECT_EQ((RowList{{"a.txt", "Work"}, {"c.txt", "Family"}, {"d.txt", "Work"}}), Rows());

    // Clearing (as vault opening does, or the toolkit call directly) releases all.
    list->ClearRows();
    EXPECT_EQ(0u, list->RecordCount());
}

// An opened vault's rows stand as the header's arrow says (by name,
// descending at first), not in the folder's order.
TEST_F(FileListTest, AnOpenedVaultIsListedInTheOrderTheHeaderShows)
{
    const fx::KeyRecord key{"Work", fx::KeyPasswordBased, "correct horse"};
    for (const char* name : {"beta.txt", "Alpha.txt", "gamma.txt", "alpha.txt"})
        ASSERT_TRUE(fx::EncryptFile(Source(name, name), VaultDir() + "/" + name, &key, nullptr).ok()) << name;
    for (int clicks : {0, 1}) {
        SCOPED_TRACE(clicks);
        VaultOpening opening;
        opening.path = VaultDir();
        ASSERT_EQ(VaultDir(), openVault(list, opening));
        const RowList descending{{"gamma.txt", "Work"}, {"beta.txt", "Work"}, {"alpha.txt", "Work"}, {"Alpha.txt", "Work"}};
        const RowList ascending(descending.rbegin(), descending.rend());
        EXPECT_EQ(clicks ? ascending : descending, Rows());
        EXPECT_EQ(0, list->SortIndicatorColumn());
        EXPECT_EQ(clicks == 1, list->SortIndicatorAscending());
        ClickColumn(list, 0);  // ascending from now on, for the next opening too
    }
}

TEST_F(FileListTest, ColumnClicksSortByRememberedDirectionPerColumn)
{
    struct Case {
        const char* what;
        std::vector<int> clicks;  // columns clicked after adding the rows
        RowList expected;
        int arrowColumn;          // where the header's sort arrow stands, and its direction
        bool arrowAscending;
    };
    // Upper case sorts before lower case: Beta < alpha < gamma.
    const RowList insertion{{"alpha", "Work"}, {"Beta", "Unknown"}, {"gamma", "Family"}};
    const RowList fileAscending{{"Beta", "Unknown"}, {"alpha", "Work"}, {"gamma", "Family"}};
    const RowList fileDescending{{"gamma", "Family"}, {"alpha", "Work"}, {"Beta", "Unknown"}};
    const RowList keyDescending{{"alpha", "Work"}, {"Beta", "Unknown"}, {"gamma", "Family"}};
    const RowList keyAscending{{"gamma", "Family"}, {"Beta", "Unknown"}, {"alpha", "Work"}};
    const Case cases[] = {
        {"first click on File sorts ascending", {0}, fileAscending, 0, true},
        {"second click on File sorts descending", {0, 0}, fileDescending, 0, false},
        {"first click on Key sorts descending", {1}, keyDescending, 1, false},
        {"second click on Key sorts ascending", {1, 1}, keyAscending, 1, true},
        {"back to File resumes its last direction", {0, 1, 0}, fileAscending, 0, true},
        {"a click outside any column changes nothing", {-1}, insertion, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list: column 0 descending, both columns remembered descending.
        wxFrame* owner = new wxFrame(frame, wxID_ANY, "sort");
        auto* fresh = new ferList(owner, frame->Session());
        for (const auto& [file, key] : insertion)
            fresh->AppendRow(file, key);
        EXPECT_EQ(0, fresh->Sort().sortColumn);
        EXPECT_FALSE(fresh->Sort().sortAscending);
        EXPECT_EQ(0, fresh->SortIndicatorColumn());
        EXPECT_FALSE(fresh->SortIndicatorAscending());

        for (int column : c.clicks)
            ClickColumn(fresh, column);
        EXPECT_EQ(c.expected, Rows(fresh));
        EXPECT_EQ(c.arrowColumn, fresh->SortIndicatorColumn());
        EXPECT_EQ(c.arrowAscending, fresh->SortIndicatorAscending());
        owner->Destroy();
    }
    Pump();
}

// A row added to sorted rows takes the place a full stable sort gives it
// (after the rows that sort equal to it), and every file is still found by
// name, also a file whose row moved; unsorted rows are sorted whole.
TEST_F(FileListTest, AnAddedRowTakesItsPlaceAmongSortedRows)
{
    struct Case {
        const char* what;
        std::vector<int> clicks;  // before the rows are added
        RowList rows;             // appended in this order, the last one after a sort
        RowList expected;
    };
    const Case cases[] = {
        {"by name, descending: in the middle", {}, {{"d", "Work"}, {"b", "Work"}, {"a", "Work"}, {"c", "Family"}},
         {{"d", "Work"}, {"c", "Family"}, {"b", "Work"}, {"a", "Work"}}},
        {"by name, descending: at the end", {}, {{"d", "Work"}, {"c", "Work"}, {"a", "Family"}},
         {{"d", "Work"}, {"c", "Work"}, {"a", "Family"}}},
        {"by key, descending: after the rows of the same key", {1},
         {{"x", "Work"}, {"y", "Family"}, {"z", "Family"}, {"w", "Family"}},
         {{"x", "Work"}, {"y", "Family"}, {"z", "Family"}, {"w", "Family"}}},
        {"by key, ascending: at the front", {1, 1}, {{"x", "Family"}, {"y", "Work"}, {"w", "Alpha"}},
         {{"w", "Alpha"}, {"x", "Family"}, {"y", "Work"}}},
        {"rows not sorted before: sorted whole", {}, {{"a", "Work"}, {"c", "Work"}, {"b", "Work"}},
         {{"c", "Work"}, {"b", "Work"}, {"a", "Work"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxFrame* owner = new wxFrame(frame, wxID_ANY, "sort");
        auto* fresh = new ferList(owner, frame->Session());
        for (int column : c.clicks)
            ClickColumn(fresh, column);
        const bool sortedFirst = std::string(c.what).find("not sorted") == std::string::npos;
        for (size_t i = 0; i + 1 < c.rows.size(); ++i)
            fresh->AppendRow(c.rows[i].first, c.rows[i].second);
        if (sortedFirst)
            fresh->SortRows();
        for (const auto& [file, key] : c.rows)
            fresh->FindRow(file);  // the name lookup is in use before the add
        fresh->AppendRow(c.rows.back().first, c.rows.back().second);
        fresh->SortRows();
        EXPECT_EQ(c.expected, Rows(fresh));
        for (size_t row = 0; row < c.expected.size(); ++row)
            EXPECT_EQ(static_cast<int>(row), fresh->FindRow(c.expected[row].first)) << c.expected[row].first;
        owner->Destroy();
    }
    Pump();
}

TEST_F(FileListTest, DroppedFilesAreOneBatchWithTheSelectedKey)
{
    const wxString one = Source("one.txt", "first file");
    // A folder that holds the vault: refused as a whole.
    const wxString folder = Dropbox();
    const wxString three = Source("three.txt", "third file");
    SelectKey("Work");

    // The folder is refused for itself, named in the one summary box; the other two go in.
    FX_TEST_DIALOG(Drop({one, folder, three}),
                   ExpectError("Encrypting Finished", "2 of 3 files encrypted\n1 failed:\nCannot encrypt the folder "
                                                          + folder + ": it holds the vault folder " + VaultDir()));
    EXPECT_EQ((RowList{{"three.txt", "Work"}, {"one.txt", "Work"}}), Rows());  // first sort: descending
    EXPECT_EQ(49u + 10u, ReadBytes(VaultDir() + "/one.txt").size());
    EXPECT_EQ(49u + 10u, ReadBytes(VaultDir() + "/three.txt").size());
    EXPECT_EQ("Work", SavedIndexKey("one.txt"));
    EXPECT_EQ("Work", SavedIndexKey("three.txt"));
    EXPECT_FALSE(wxFileExists(VaultDir() + "/folder"));

    // Without a selected key the batch is refused once, before anything is written.
    SelectKey("");
    const wxString four = Source("four.txt", "x");
    FX_TEST_DIALOG(Drop({four, one}),
                   ExpectError("Need Key", "You need to select a key before dragging in a file"));
    EXPECT_FALSE(wxFileExists(VaultDir() + "/four.txt"));
    EXPECT_EQ(2, list->RowCount());

    // An empty drop is still accepted.
    Drop({});
}

// The key list gets the keyboard focus through the toolkit's own handling
// (the X input focus on the window, then the list): no key is selected by
// itself, so a drop still asks for a key.
TEST_F(FileListTest, FocusingTheKeyListSelectsNoKey)
{
    SelectKey("");
    frame->Raise();
    Pump();
    const std::string focus = "xdotool search --name '^" + frame->GetTitle().utf8_string() +
                              "$' windowfocus --sync %@ >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(focus.c_str())) << focus;
    Pump();
    frame->KeyList()->SetFocus();
    for (int i = 0; i < 20 && wxWindow::FindFocus() != frame->KeyList(); ++i)
        Pump();
    ASSERT_EQ(frame->KeyList(), wxWindow::FindFocus());
    Pump(10);
    EXPECT_EQ(wxNOT_FOUND, frame->KeyList()->GetSelection());
    EXPECT_EQ("", frame->KeyList()->SelectedName());

    const wxString file = Source("focused.txt", "x");
    FX_TEST_DIALOG(Drop({file}), ExpectError("Need Key", "You need to select a key before dragging in a file"));
    EXPECT_FALSE(wxFileExists(VaultDir() + "/focused.txt"));
}

TEST_F(FileListTest, WindowWithRows)
{
    SelectKey("Family");
    FX_TEST_DIALOG(Drop({Source("holiday photos.zip", std::string(5000, 'p')), Source("budget.xls", "b")}),
                   ExpectInfo("Encrypting Finished", "2 of 2 files encrypted"));
    SelectKey("Work");
    Drop({Source("notes.txt", "n")});
    list->AppendRow("left over.bin", "Unknown");
    SelectRows({1});
    Screenshot("file_list_rows");
    EXPECT_EQ(4, list->RowCount());
}
