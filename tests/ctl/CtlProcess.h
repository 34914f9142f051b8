// SPDX-License-Identifier: Apache-2.0
// ferroxctl run as a real process for the tests of this folder: its own
// HOME, a working folder with a vault and an output folder, a keychain with
// the password-based key Work.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crypto/Crypto.h"
#include "core/keys/KeyRecord.h"
#include "core/vault/VaultFile.h"
#include "support/KeychainText.h"
#include "support/TempDir.h"

extern char** environ;

struct CtlRun {
    int code = -1;
    std::string out, err;
};

class CtlProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx::RegisterCrypto();
        home_ = tmp_ / "home";
        work_ = tmp_ / "work";
        vault_ = work_ + "/vault";
        out_ = work_ + "/out";
        ASSERT_TRUE(MakeDir(home_) && MakeDir(work_) && MakeDir(vault_) && MakeDir(out_));
        keychain_ = tmp_ / "Ferrox.conf";
        KeychainText().Keys({key_}).WriteTo(keychain_);
        vaultDir_ = vault_.utf8_string();
        outDir_ = out_.utf8_string();
    }

    // Runs ferroxctl in the working folder with our HOME on our keychain;
    // `input` is its standard input, `env` ("NAME=value") comes before the
    // test's own environment.
    CtlRun Ctl(const std::vector<std::string>& args, const std::string& input = "",
               const std::vector<std::string>& env = {})
    {
        const std::string inPath = (tmp_ / "stdin").utf8_string();
        WriteBytes(inPath, input);
        const std::string outPath = (tmp_ / "stdout").utf8_string(), errPath = (tmp_ / "stderr").utf8_string();
        std::vector<std::string> words{FERROXCTL_PATH, "--keychain", keychain_.utf8_string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::vector<std::string> envStore{"HOME=" + home_.utf8_string()};
        envStore.insert(envStore.end(), env.begin(), env.end());
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0)
                envStore.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const std::string dir = work_.utf8_string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in = ::open(inPath.c_str(), O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (::chdir(dir.c_str()) == 0)
                ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        CtlRun r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadBytes(outPath);
        r.err = ReadBytes(errPath);
        return r;
    }

    // A plain file in the working folder.
    void Plain(const std::string& name, const std::string& bytes) { WriteBytes(work_ + "/" + W(name), bytes); }

    // The plaintext of a vault file, decrypted by the core ("" when it does not open).
    std::string Opened(const std::string& name)
    {
        const wxString target = tmp_ / "opened";
        ::unlink(target.utf8_str());
        const fx::KeyLookup lookup = [this](const std::string&) { return std::vector<const fx::KeyRecord*>{&key_}; };
        if (!fx::DecryptFile(vault_ + "/" + W(name), target, lookup, nullptr).ok())
            return "";
        return ReadBytes(target);
    }

    bool Exists(const wxString& path) const { return ::access(path.utf8_str(), F_OK) == 0; }

    static wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

    TempDir tmp_;
    wxString home_, work_, vault_, out_, keychain_;
    std::string vaultDir_, outDir_;
    const fx::KeyRecord key_{"Work", fx::KeyPasswordBased, "correct horse"};
};

