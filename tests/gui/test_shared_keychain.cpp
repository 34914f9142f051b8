// SPDX-License-Identifier: Apache-2.0
// The window shares its keychain with ferroxctl processes and with another
// window: no key is lost or changed, and what the others changed shows up
// here when the window is activated.
//
// ferroxctl runs as real processes.  The other window's changes are made
// through the same core transactions its handlers call (a VaultRegistry and
// a geometry change of its own on the same file).
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "support/GuiFixture.h"
#include "support/KeychainText.h"

#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"
#include "core/config/VaultRegistry.h"
#include "core/config/WindowGeometry.h"
#include "core/keys/KeyStore.h"
#include "gui/KeyCommands.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferKeyDialog.h"
#include "gui/ferrox.h"

namespace {

// A shell loop that creates the generated keys <prefix>0 .. <prefix>(count-1)
// with ferroxctl and writes the name of every key whose creation succeeded
// to `done`.
pid_t StartCreating(const wxString& keychain, const std::string& prefix, int count, const wxString& done)
{
    const std::string script = "i=0; while [ $i -lt " + std::to_string(count) +
                               " ]; do \"$0\" --keychain \"$1\" keys create \"$2$i\" --generated >/dev/null 2>&1 "
                               "&& echo \"$2$i\" >>\"$3\"; i=$((i+1)); done";
    const std::string exe = FERROXCTL_PATH, path = keychain.utf8_string(), out = done.utf8_string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", script.c_str(), exe.c_str(), path.c_str(), prefix.c_str(), out.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

bool Running(pid_t pid)
{
    int st = 0;
    return ::waitpid(pid, &st, WNOHANG) == 0;
}

std::set<wxString> Lines(const wxString& file)
{
    std::set<wxString> lines;
    const wxString text = wxString::FromUTF8(ReadBytes(file));
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        if (!line.empty())
            lines.insert(line);
    return lines;
}

// The keys of a keychain file as the core reads them: name -> key text.
std::map<wxString, wxString> KeysIn(const wxString& path)
{
    fx::KeyStore store(path);
    store.Load();
    std::map<wxString, wxString> keys;
    for (const fx::KeyRecord& r : store.Records())
        keys.emplace(r.name, r.password);
    return keys;
}

std::set<wxString> Listed(const ferKey* keys)
{
    std::set<wxString> names;
    for (unsigned i = 0; i < keys->GetCount(); ++i)
        names.insert(keys->GetString(i));
    return names;
}

// Creates a password key through the key dialog.
void CreateInWindow(KeyCommands* keys, const wxString& name)
{
    FX_TEST_DIALOG(keys->CreateKey(), ExpectDialog<ferKeyDialog>(
                                               [=](ferKeyDialog* dlg) {
                                                   dynamic_cast<wxTextCtrl*>(dlg->FindWindow(ID_KEY_NAME))
                                                       ->ChangeValue(name);
                                                   dynamic_cast<wxTextCtrl*>(dlg->FindWindow(ID_KEY_PASSWORD))
                                                       ->ChangeValue("pw " + name);
                                                   dlg->TypeChoice()->SetSelection(0);
                                                   EXPECT_TRUE(dlg->TransferDataFromWindow());
                                                   return wxID_OK;
                                               },
                                               name));
}

std::vector<wxString> Labels(const wxChoice* choice)
{
    std::vector<wxString> labels;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        labels.push_back(choice->GetString(i));
    return labels;
}

constexpr int kPerLoop = 12;

} // namespace

class SharedKeychainTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        MakeVault();
        one_ = Temp("one");
        two_ = Temp("two");
        MakeDir(one_);
        MakeDir(two_);
        const KeychainText text = KeychainText()
                                      .Keys({{"Work", 0, "correct horse"}})
                                      .Group("VaultManager")
                                      .Entry("numVaults", "3")
                                      .Entry("curVault", "1")
                                      .Group("VaultManager/Vault0")
                                      .Entry("path", VaultDir())
                                      .Entry("name", "DropBox")
                                      .Group("VaultManager/Vault1")
                                      .Entry("path", one_)
                                      .Entry("name", "one")
                                      .Group("VaultManager/Vault2")
                                      .Entry("path", two_)
                                      .Entry("name", "two");
        WriteKeychain(text);
        ASSERT_NE(StartProgram(), nullptr);
        ASSERT_EQ(1, frame->CurrentVault());
    }

    // Starts the two ferroxctl loops.
    void StartLoops()
    {
        loops_[0] = StartCreating(KeychainPath(), "a", kPerLoop, Temp("a.done"));
        loops_[1] = StartCreating(KeychainPath(), "b", kPerLoop, Temp("b.done"));
    }
    bool LoopsRunning() { return Running(loops_[0]) || Running(loops_[1]); }
    void WaitForLoops()
    {
        // Blocks until each has ended; a loop Running() has already reaped
        // is answered at once.
        for (pid_t pid : loops_)
            (void)::waitpid(pid, nullptr, 0);
    }
    // The names ferroxctl reported as created.
    std::set<wxString> CreatedByCtl() const
    {
        std::set<wxString> names = Lines(Temp("a.done"));
        for (const wxString& n : Lines(Temp("b.done")))
            names.insert(n);
        return names;
    }

    wxString one_, two_;
    pid_t loops_[2] = {-1, -1};
};

// Two ferroxctl loops create keys while the window creates keys through its
// dialog and is activated again and again, and another window forgets the
// open vault and stores its geometry.
TEST_F(SharedKeychainTest, WindowCtlLoopsAndASecondWindowLoseNoKey)
{
    StartLoops();
    std::set<wxString> byWindow;
    int round = 0;
    bool forgotten = false;
    while (LoopsRunning() || round < 4) {
        const wxString name = wxString::Format("w%d", round++);
        CreateInWindow(frame->Keys(), name);
        byWindow.insert(name);
        Activate(frame);
        Pump(1);
        if (round == 2) {
            // The other window forgets vault "one" (open here) and is closed.
            fx::VaultRegistry other(TheApp()->Keychain().InUse());
            ASSERT_TRUE(other.Load().ok());
            int vault = 1;
            ASSERT_TRUE(other.Forget(&vault, other.Vault(1).path.stored).ok());
            fx::WindowGeometry geometry;
            geometry.width = 777;
            ASSERT_TRUE(fx::StoreWindowGeometry(TheApp()->Keychain(), geometry).ok());
            forgotten = true;

            // Activated, this window shows the registry and settings as they are now.
            Activate(frame);
            EXPECT_EQ((std::vector<wxString>{"DropBox", "two"}), Labels(frame->VaultChoice()));
            EXPECT_EQ(-1, frame->CurrentVault());   // its folder stays open, but no entry names it
            EXPECT_EQ(wxNOT_FOUND, frame->VaultChoice()->GetSelection());
            EXPECT_EQ(777, TheApp()->Keychain().Config()->ReadLong(fx::kSizeXKey, 0));

            // Forget Vault here now says the vault is gone and changes nothing.
            FX_TEST_DIALOG(Command(frame, ID_FORGET_VAULT),
                           ExpectQuestion("Forget Vault?", "Are you sure you want to forget the current vault?",
                                          true),
                           ExpectError("Vault Not Registered",
                                       fx::RegistryFailureText({fx::RegistryStatus::Gone, {}})));
        }
    }
    WaitForLoops();
    ASSERT_TRUE(forgotten);

    const std::set<wxString> byCtl = CreatedByCtl();
    EXPECT_EQ(static_cast<size_t>(2 * kPerLoop), byCtl.size());
    const std::map<wxString, wxString> onDisk = KeysIn(KeychainPath());
    for (const wxString& name : byCtl)
        EXPECT_EQ(1u, onDisk.count(name)) << name;
    for (const wxString& name : byWindow) {
        ASSERT_EQ(1u, onDisk.count(name)) << name;
        EXPECT_EQ("pw " + name, onDisk.at(name)) << name;
    }
    EXPECT_EQ("correct horse", onDisk.at("Work"));
    EXPECT_EQ(1 + byCtl.size() + byWindow.size(), onDisk.size());

    // After a refresh the window lists every key.
    Activate(frame);
    std::set<wxString> all;
    for (const auto& k : onDisk)
        all.insert(k.first);
    EXPECT_EQ(all, Listed(frame->KeyList()));
    EXPECT_EQ("2", fx::ReadVerbatim(TheApp()->Keychain().Config(), fx::kNumVaultsKey, "?"));
}

// Move Keychain while two ferroxctl loops create keys in the per-user file:
// every key whose creation succeeded is in one of the two files, the window's
// keys in the moved one, none changed.
TEST_F(SharedKeychainTest, MoveKeychainWhileCtlCreatesLosesNoKey)
{
    const wxString moved = Work() + "/Ferrox.conf";
    StartLoops();
    // Let the loops get going before the move.
    while (LoopsRunning() && Lines(Temp("a.done")).size() + Lines(Temp("b.done")).size() < 4)
        ::usleep(20000);
    const std::map<wxString, wxString> before = KeysIn(KeychainPath());
    FX_TEST_DIALOG(Command(frame, ID_MOVE_KEYCHAIN),
                   ExpectQuestion("Are You Sure?",
                                  "Moving the Keychain file moves the entire theFerrox config to the same folder "
                                  "as theFerrox program.\nAre you sure you want to do this?",
                                  true));
    ASSERT_TRUE(TheApp()->keychainMoved);
    CreateInWindow(frame->Keys(), "afterMove");
    WaitForLoops();

    const std::map<wxString, wxString> inMoved = KeysIn(moved);
    const std::map<wxString, wxString> inUser = KeysIn(KeychainPath());
    for (const wxString& name : CreatedByCtl())
        EXPECT_EQ(1u, inMoved.count(name) + inUser.count(name)) << name;
    // Keys present at the move are in the moved file, unchanged.
    for (const auto& k : before) {
        ASSERT_EQ(1u, inMoved.count(k.first)) << k.first;
        EXPECT_EQ(k.second, inMoved.at(k.first)) << k.first;
    }
    ASSERT_EQ(1u, inMoved.count("afterMove"));
    EXPECT_EQ("pw afterMove", inMoved.at("afterMove"));

    // The window lists the moved keychain's keys.
    Activate(frame);
    std::set<wxString> names;
    for (const auto& k : inMoved)
        names.insert(k.first);
    EXPECT_EQ(names, Listed(frame->KeyList()));
}
