// SPDX-License-Identifier: Apache-2.0
// Folders in the window: a folder dropped on the file list is encrypted
// file by file with its paths, its rows show the paths, and the rows of a
// folder decrypt back as its tree.
#include "gui/FileListFixture.h"

#include <sys/stat.h>

#include <wx/dirdlg.h>

#include "core/vault/VaultIndex.h"
#include "core/vault/VaultListing.h"
#include "gui/FolderWatch.h"

namespace {

const char* kPicker = "Where do you want to store the unencrypted file";

// The files below `dir`, by their paths, with their bytes.
std::map<std::string, std::string> FilesBelow(const wxString& dir, const std::string& prefix = "")
{
    std::map<std::string, std::string> files;
    wxDir d(dir);
    wxString name;
    for (bool more = d.IsOpened() && d.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = d.GetNext(&name)) {
        const wxString path = dir + "/" + name;
        if (wxDirExists(path)) {
            files[prefix + name.utf8_string() + "/"] = "";
            for (const auto& below : FilesBelow(path, prefix + name.utf8_string() + "/"))
                files.insert(below);
        } else {
            files[prefix + name.utf8_string()] = ReadBytes(path);
        }
    }
    return files;
}

} // namespace

TEST_F(FileListTest, ADroppedFolderGoesInByPathsAndComesBackAsItsTree)
{
    const wxString photos = Temp("Photos");
    ASSERT_TRUE(MakeDir(photos) && MakeDir(photos + "/2024") && MakeDir(photos + "/empty"));
    WriteBytes(photos + "/2024/a.jpg", "aaa");
    WriteBytes(photos + "/2024/b.jpg", "bbb");
    WriteBytes(photos + "/.hidden", "hidden");
    ASSERT_EQ(0, ::symlink("2024/a.jpg", (photos + "/link").utf8_str()));
    SelectKey("Work");

    // One batch for the tree: one summary, the link named in it (left out
    // by design: no failure).
    FX_TEST_DIALOG(Drop({photos}),
                   ExpectInfo("Encrypting Finished",
                               "3 of 3 files encrypted\n1 left out of the folders:\n"
                               "Photos/link: skipped, it is a symbolic link (links are not followed)"));
    EXPECT_EQ("Work", SavedIndexKey("Photos/2024/a.jpg"));
    EXPECT_TRUE(wxDirExists(VaultDir() + "/Photos/empty"));
    // The rows name the files by their paths, also once the list is read again.
    const RowList rows{{"Photos/2024/b.jpg", "Work"}, {"Photos/2024/a.jpg", "Work"}, {"Photos/.hidden", "Work"}};
    EXPECT_EQ(rows, Rows());  // first sort: descending
    Screenshot("folders-rows");
    {
        const fx::VaultIndex index(VaultDir());
        fx::FileListing files;
        ASSERT_TRUE(fx::ListVault(VaultDir(), index, frame->KeyList()->Store().Records(), &files));
        // Nothing changes: the rows are the listing's already.
        EXPECT_FALSE(FolderWatch::Apply(*list, files));
    }
    EXPECT_EQ(rows, Rows());

    // Every row of the folder, decrypted: the tree, under the folder picked.
    const wxString out = Temp("out");
    ASSERT_TRUE(MakeDir(out));
    SelectRows({0, 1, 2});
    FX_TEST_DIALOG(list->DecryptSelected(), ExpectDirPicker(kPicker, out),
                   ExpectInfo("Decrypting Finished", "3 of 3 files decrypted"));
    EXPECT_EQ((std::map<std::string, std::string>{{"Photos/", ""},
                                                  {"Photos/.hidden", "hidden"},
                                                  {"Photos/2024/", ""},
                                                  {"Photos/2024/a.jpg", "aaa"},
                                                  {"Photos/2024/b.jpg", "bbb"}}),
              FilesBelow(out));

    // One row of a folder: the file with its path.
    const wxString one = Temp("one");
    ASSERT_TRUE(MakeDir(one));
    SelectRows({list->FindRow("Photos/2024/a.jpg")});
    FX_TEST_DIALOG(list->DecryptSelected(), ExpectDirPicker(kPicker, one),
                   ExpectInfo("Success", "File has been successfully decrypted"));
    EXPECT_EQ("aaa", ReadBytes(one + "/Photos/2024/a.jpg"));
}

// The vault's folder, or one that holds it, is refused as a whole in its
// own words.
TEST_F(FileListTest, AFolderHoldingTheVaultIsRefused)
{
    SelectKey("Work");
    const wxString holder = wxPathOnly(VaultDir());
    FX_TEST_DIALOG(Drop({holder}),
                   ExpectError("Cannot Process", "Cannot encrypt the folder " + holder + ": it holds the vault folder "
                                                     + VaultDir()));
    EXPECT_TRUE(Rows().empty());
}
