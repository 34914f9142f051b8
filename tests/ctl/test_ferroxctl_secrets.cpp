// SPDX-License-Identifier: Apache-2.0
// A password ferroxctl reads is not left in the memory it frees: the buffers
// it outgrows while reading are wiped before they go.  A library preloaded
// into the real process searches every freed block for the password.  The
// password holds a NUL, which is refused, so that no copy of it is made for
// the keychain (where a password is kept as it is) and every copy found is
// one the reading left.
#include "CtlProcess.h"

#include "support/Sanitizers.h"

namespace {

using FerroxctlSecrets = CtlProcessTest;

} // namespace

TEST_F(FerroxctlSecrets, APasswordReadIsNotLeftInFreedMemory)
{
#ifdef FX_UNDER_ASAN
    GTEST_SKIP() << "the preloaded library's free would take blocks of AddressSanitizer's own allocator";
#endif
    // Long enough that the reading outgrows several buffers on its way.
    std::string password = "Tr0ub4dor&3-";
    while (password.size() < 300)
        password += static_cast<char>('a' + password.size() % 26);
    const std::string secret = password.substr(0, 24);
    const std::string log = (tmp_ / "freed.log").utf8_string();
    const std::vector<std::string> env = {std::string("LD_PRELOAD=") + FREED_SECRETS_PRELOAD,
                                          "FERROX_SECRET=" + secret, "FERROX_SECRET_LOG=" + log};

    // The library sees what it looks for: a block freed with the secret in it.
    const CtlRun seen = Ctl({"keys", "create", "Home", "--password-stdin"}, password + "\n", env);
    ASSERT_EQ(0, seen.code) << seen.err;
    ASSERT_NE("", ReadBytes(log)) << "the check would not see a copy";
    ::unlink(log.c_str());
    // The keychain as it was, without the password just stored.
    KeychainText().Keys({key_}).WriteTo(keychain_);

    const CtlRun refused =
        Ctl({"keys", "create", "Other", "--password-stdin"}, password + std::string(1, '\0') + "x\n", env);
    EXPECT_EQ(1, refused.code) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("The password must not hold a NUL character")) << refused.err;
    EXPECT_EQ("", ReadBytes(log)) << "blocks freed with the password in them";
}
