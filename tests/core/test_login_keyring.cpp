// SPDX-License-Identifier: Apache-2.0
// The passphrase remembered in the login keyring, against a real
// gnome-keyring-daemon in a private D-Bus session (support/KeyringSession),
// started for the suite and ended when it is done.  Without the two
// programs, or when the daemon does not come up, the tests are skipped and
// say why.
#include <gtest/gtest.h>

#include <string>

#include "core/keys/LoginKeyring.h"
#include "support/KeyringSession.h"

namespace {

fx::SecretString Secret(const std::string& bytes)
{
    fx::SecretString s;
    s.bytes = bytes;
    return s;
}

class LoginKeyringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session_ = new KeyringSession;
        if (!session_->Start())
            skipReason_ = session_->SkipReason();
    }

    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override
    {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
    }

    static KeyringSession* session_;
    static std::string skipReason_;
};

KeyringSession* LoginKeyringTest::session_ = nullptr;
std::string LoginKeyringTest::skipReason_;

TEST_F(LoginKeyringTest, RemembersLooksUpAndForgetsEachKeychainsPassphrase)
{
    const wxString work = "/home/ann/Library/Application Support/Ferrox.conf";
    const wxString portable = wxString::FromUTF8("/media/ann/St\xc3\xbc" "ck/theFerrox/Ferrox.conf");
    const std::string longPassphrase = "p\xc3\xa4ss phrase " + std::string(5000, 'x');

    ASSERT_TRUE(fx::RememberPassphrase(work, Secret("correct horse")).ok());
    ASSERT_TRUE(fx::RememberPassphrase(portable, Secret(longPassphrase)).ok());

    fx::SecretString found = Secret("left from before");
    fx::KeyringResult r = fx::LookUpPassphrase(work, found);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ("correct horse", found.bytes);
    r = fx::LookUpPassphrase(portable, found);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(longPassphrase, found.bytes);

    // Remembering again replaces: one item per keychain.
    ASSERT_TRUE(fx::RememberPassphrase(work, Secret("battery staple")).ok());
    ASSERT_TRUE(fx::LookUpPassphrase(work, found).ok());
    EXPECT_EQ("battery staple", found.bytes);

    // Another path, even one that only begins like a known one, has nothing.
    for (const wxString& other : {wxString("/home/ann/Library/Application Support/Ferrox.conf2"),
                                  wxString("/home/ann/Library/Application Support"), wxString("")}) {
        found = Secret("left from before");
        EXPECT_EQ(static_cast<int>(fx::KeyringStatus::NotFound),
                  static_cast<int>(fx::LookUpPassphrase(other, found).status))
            << other.utf8_string();
        EXPECT_EQ("", found.bytes);
    }

    // Forgetting one leaves the other.
    ASSERT_TRUE(fx::ForgetPassphrase(work).ok());
    EXPECT_EQ(static_cast<int>(fx::KeyringStatus::NotFound),
              static_cast<int>(fx::LookUpPassphrase(work, found).status));
    EXPECT_EQ(static_cast<int>(fx::KeyringStatus::NotFound), static_cast<int>(fx::ForgetPassphrase(work).status));
    ASSERT_TRUE(fx::LookUpPassphrase(portable, found).ok());
    EXPECT_EQ(longPassphrase, found.bytes);
    ASSERT_TRUE(fx::ForgetPassphrase(portable).ok());
}

TEST_F(LoginKeyringTest, RemembersAnEmptyPassphrase)
{
    const wxString path = "/tmp/empty/Ferrox.conf";
    ASSERT_TRUE(fx::RememberPassphrase(path, Secret("")).ok());
    fx::SecretString found = Secret("left from before");
    ASSERT_TRUE(fx::LookUpPassphrase(path, found).ok());
    EXPECT_EQ("", found.bytes);
    ASSERT_TRUE(fx::ForgetPassphrase(path).ok());
}

} // namespace
