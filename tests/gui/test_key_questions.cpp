// SPDX-License-Identifier: Apache-2.0
// The questions before a key is deleted or changed say how many files of the
// open vault are encrypted with that key: counted by the key each file was
// encrypted with, in a vault that also holds files of another key.
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "core/keys/KeyMessages.h"
#include "core/vault/VaultFile.h"
#include "core/vault/VaultIndex.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferKeyDialog.h"
#include "gui/ferList.h"
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

namespace {

const fx::KeyRecord kWork{"Work", fx::KeyPasswordBased, "correct horse"};
const fx::KeyRecord kFamily{"Family", fx::KeyGenerated, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="};

class KeyQuestionsTest : public GuiTest {
protected:
    // Two files of Work and one of Family in the vault before the program starts.
    void SetUp() override
    {
        GuiTest::SetUp();
        WriteKeychain(KeychainText().Keys({kWork, kFamily}));
        MakeVault();
        fx::VaultIndex index(VaultDir());
        const struct {
            const char* name;
            const fx::KeyRecord* key;
        } files[] = {{"report.txt", &kWork}, {"notes.txt", &kWork}, {"photo.jpg", &kFamily}};
        for (const auto& f : files) {
            const wxString source = Temp(f.name);
            WriteBytes(source, "some bytes");
            ASSERT_TRUE(fx::EncryptFile(source, VaultDir() + "/" + f.name, f.key, nullptr).ok());
            index.Record(f.name, f.key->name);
        }
        ASSERT_NE(StartProgram(), nullptr);
        ASSERT_EQ(3, frame->FileList()->RowCount());
        Pump();
        Screenshot("key-questions-vault");
    }

    void Select(const wxString& name) { ASSERT_TRUE(frame->KeyList()->SetStringSelection(name)); }
};

// The sentence of the count, as the user reads it.
std::string CountSentence(int files)
{
    return files == 1 ? "1 file in the open vault is encrypted with this key."
                      : std::to_string(files) + " files in the open vault are encrypted with this key.";
}

} // namespace

TEST_F(KeyQuestionsTest, DeleteAndChangeNameTheFilesOfTheKey)
{
    struct Case {
        const char* key;
        int files;
    };
    const Case cases[] = {{"Work", 2}, {"Family", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const fx::KeyMessage del = fx::DeleteKeyQuestion(c.key, c.files);
        EXPECT_NE(std::string::npos, del.text.utf8_string().find(CountSentence(c.files))) << del.text;
        Select(c.key);
        FX_TEST_DIALOG(Command(frame, ID_DELETE_KEY), ExpectCautious("Delete Key?", del.text, wxID_NO));

        const fx::KeyMessage change = fx::ChangeKeyQuestion(c.key, c.files);
        EXPECT_NE(std::string::npos, change.text.utf8_string().find(CountSentence(c.files))) << change.text;
        Select(c.key);
        FX_TEST_DIALOG(Command(frame, ID_EDIT_KEY),
                       ExpectDialog<ferKeyDialog>(
                           [](ferKeyDialog* dlg) {
                               // A new password for a password-based key; a generated
                               // key made password-based takes its text as password.
                               auto* password = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(ID_KEY_PASSWORD));
                               password->ChangeValue(password->GetValue() + "x");
                               dlg->TypeChoice()->SetSelection(0);
                               EXPECT_TRUE(dlg->TransferDataFromWindow());
                               return wxID_OK;
                           },
                           "a new password"),
                       ExpectCautious("Change Key?", change.text, wxID_NO));
    }
    // Answered No: both keys are as they were.
    EXPECT_EQ(kWork.password, frame->KeyList()->Store().FindKey("Work")->password);
    EXPECT_EQ(kFamily.password, frame->KeyList()->Store().FindKey("Family")->password);
}
