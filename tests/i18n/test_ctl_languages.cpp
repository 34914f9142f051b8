// SPDX-License-Identifier: Apache-2.0
// ferroxctl in the user's language, as a real process under a German
// locale: its usage error and a refusal read German.  And the language is
// never written: the keychain and vault.conf that a German session leaves
// are byte for byte those of an English one.
#include <string>
#include <vector>

#include "ctl/CtlProcess.h"

namespace {

const std::vector<std::string> kGerman{"LANG=de_DE.UTF-8", "LC_ALL=", "LANGUAGE=de"};
// The plain C locale, whose character classes know ASCII alone: the
// programs' own as they start.
const std::vector<std::string> kEnglish{"LANG=C", "LC_ALL=", "LANGUAGE="};

class CtlLanguages : public CtlProcessTest {};

} // namespace

TEST_F(CtlLanguages, UsageErrorReadsInTheLanguage)
{
    const CtlRun english = Ctl({"--bogus"}, "", kEnglish);
    EXPECT_EQ(2, english.code);
    EXPECT_EQ("ferroxctl: unknown option '--bogus'\nTry 'ferroxctl --help' for more information.\n", english.err);

    const CtlRun german = Ctl({"--bogus"}, "", kGerman);
    EXPECT_EQ(2, german.code);
    EXPECT_EQ("ferroxctl: unbekannte Option „--bogus“\n"
              "„ferroxctl --help“ gibt weitere Informationen.\n",
              german.err);
}

TEST_F(CtlLanguages, RefusalReadsInTheLanguage)
{
    // A key the keychain lacks is refused.
    Plain("Brief.txt", "Hallo");
    const CtlRun english = Ctl({"encrypt", "--vault", vaultDir_, "--key", "Niemand", "Brief.txt"}, "", kEnglish);
    const CtlRun german = Ctl({"encrypt", "--vault", vaultDir_, "--key", "Niemand", "Brief.txt"}, "", kGerman);
    EXPECT_EQ(1, english.code);
    EXPECT_EQ(1, german.code);
    EXPECT_NE(std::string::npos, english.err.find("Could not find key for encrypting: Niemand")) << english.err;
    EXPECT_NE(std::string::npos, german.err.find("Der Schlüssel zum Verschlüsseln wurde nicht gefunden: Niemand"))
        << german.err;
}

TEST_F(CtlLanguages, FilesWrittenAreTheSameInEveryLanguage)
{
    // The same work under each locale, from the same start: keys created
    // (one named with letters beyond ASCII), files of several sizes
    // encrypted, one deleted.  Vault files differ by their random nonces;
    // the keychain and vault.conf hold no randomness and must not differ.
    const auto session = [this](const std::vector<std::string>& env) {
        KeychainText().Keys({key_}).WriteTo(keychain_);
        ::unlink((vault_ + "/vault.conf").utf8_str());
        for (const char* name : {"Bericht ä.txt", "groß.bin", "klein.txt"})
            ::unlink((vault_ + "/" + W(name)).utf8_str());
        EXPECT_EQ(0, Ctl({"keys", "create", "Schlüssel", "--password-stdin"}, "Geheimnis 1,5\n", env).code);
        EXPECT_EQ(0, Ctl({"encrypt", "--vault", vaultDir_, "--key", "Schlüssel", "Bericht ä.txt", "klein.txt"}, "", env)
                         .code);
        EXPECT_EQ(0, Ctl({"encrypt", "--vault", vaultDir_, "--key", "Work", "groß.bin"}, "", env).code);
        EXPECT_EQ(0, Ctl({"delete", "--vault", vaultDir_, "--no-trash", "klein.txt"}, "", env).code);
        return std::vector<std::string>{ReadBytes(keychain_), ReadBytes(vault_ + "/vault.conf")};
    };
    Plain("Bericht ä.txt", "Zahlen: 1.234,56\n");
    Plain("groß.bin", std::string(1500000, 'g'));
    Plain("klein.txt", "x");

    const std::vector<std::string> english = session(kEnglish);
    const std::vector<std::string> german = session(kGerman);
    ASSERT_NE(std::string::npos, english[0].find("Schl\xC3\xBCssel")) << english[0];
    ASSERT_NE(std::string::npos, english[1].find("ß.bin=Work")) << english[1];
    EXPECT_EQ(english[0], german[0]) << "the keychain differs";
    EXPECT_EQ(english[1], german[1]) << "vault.conf differs";
}

TEST_F(CtlLanguages, WordsScriptsReadStayEnglish)
{
    // The lines scripts read are the same in every language: list's keys
    // (a key the keychain lacks, a file without a header), verify's states,
    // keys list's types and keychain status's words.
    Plain("Brief.txt", "Hallo");
    Plain("alt.txt", "alt");
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", vaultDir_, "--key", "Work", "Brief.txt"}).code);
    ASSERT_EQ(0, Ctl({"keys", "create", "Alt", "--generated"}).code);
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", vaultDir_, "--key", "Alt", "alt.txt"}).code);
    KeychainText().Keys({key_}).WriteTo(keychain_);  // "Alt" is gone from the keychain
    WriteBytes(vault_ + "/kurz.bin", "abc");
    const std::vector<std::vector<std::string>> commands{
        {"list", "--vault", vaultDir_},
        {"verify", "--vault", vaultDir_},
        {"keys", "list"},
        {"keychain", "status"},
    };
    std::string english;
    for (const auto& command : commands) {
        const CtlRun inEnglish = Ctl(command, "", kEnglish);
        const CtlRun inGerman = Ctl(command, "", kGerman);
        EXPECT_EQ(inEnglish.out, inGerman.out) << command.front();
        english += inEnglish.out;
    }
    for (const char* word : {"Alt (not in keychain)", "kurz.bin\tUnknown", "Brief.txt: ok", "key missing (the file",
                             "kurz.bin: short", "Work\tpassword", "not protected\nnot remembered"})
        EXPECT_NE(std::string::npos, english.find(word)) << word << " in\n" << english;
}
