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

// ferroxctl's argument list (its path, then `words`) and an environment
// (`env`, then this process's own but for the variables `env` sets) as
// execve takes them, their strings kept alive with them.
class ExecLists {
public:
    ExecLists(const std::vector<std::string>& words, const std::vector<std::string>& env) : env_(env)
    {
        words_.push_back(FERROXCTL_PATH);
        words_.insert(words_.end(), words.begin(), words.end());
        for (char** e = environ; *e; ++e) {
            bool set = false;
            for (const std::string& mine : env)
                set = set || std::strncmp(*e, mine.c_str(), mine.find('=') + 1) == 0;
            if (!set)
                env_.push_back(*e);
        }
        for (std::string& w : words_)
            argv_.push_back(&w[0]);
        argv_.push_back(nullptr);
        for (std::string& e : env_)
            envp_.push_back(&e[0]);
        envp_.push_back(nullptr);
    }
    ExecLists(const ExecLists&) = delete;
    ExecLists& operator=(const ExecLists&) = delete;

    char* const* Argv() { return argv_.data(); }
    char* const* Envp() { return envp_.data(); }

private:
    std::vector<std::string> words_, env_;
    std::vector<char*> argv_, envp_;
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
        std::vector<std::string> words{"--keychain", keychain_.utf8_string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<std::string> vars{"HOME=" + home_.utf8_string()};
        vars.insert(vars.end(), env.begin(), env.end());
        ExecLists lists(words, vars);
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
                ::execve(lists.Argv()[0], lists.Argv(), lists.Envp());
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

