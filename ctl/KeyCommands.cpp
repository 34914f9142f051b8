// SPDX-License-Identifier: Apache-2.0
// keys list, export, import and create: the keychain commands.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "core/config/ConfigDocument.h"
#include "core/crypto/Secret.h"
#include "core/keys/KeyMessages.h"
#include "core/vault/Outcome.h"
#include "ctl/Commands.h"
#include "ctl/Support.h"

namespace ctl {

namespace {

bool ExpectOperands(const Invocation& inv, const char* command, size_t count, const char* what, int* status)
{
    if (inv.args.operands.size() == count)
        return true;
    *status = UsageError(command, inv.args.operands.size() < count
                                      ? "missing " + wxString::FromUTF8(what)
                                      : "unexpected argument '" + inv.args.operands[count] + "'");
    return false;
}

// Turns terminal echo off for as long as it lives.
class NoEcho {
public:
    explicit NoEcho(int fd) : fd_(fd)
    {
        if (::tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~NoEcho()
    {
        if (active_)
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    int fd_;
    termios saved_ {};
    bool active_ = false;
};

// Appends one byte of a secret.  A full buffer is copied into a larger one
// and wiped before the string lets it go, so that no buffer it outgrows is
// freed with part of the secret in it: the bytes are wiped here (a short
// string keeps them inside the string object, which a swap leaves as it
// is), and the buffer given up goes with `grown`, which wipes it again.
void AppendSecret(fx::SecretString& secret, char c)
{
    std::string& bytes = secret.bytes;
    if (bytes.size() == bytes.capacity()) {
        fx::SecretString grown;
        grown.bytes.reserve(2 * bytes.capacity() + 64);
        grown.bytes.assign(bytes);
        fx::Wipe(&bytes[0], bytes.size());
        bytes.swap(grown.bytes);
    }
    bytes.push_back(c);
}

// Reads the password from standard input: everything up to its end, or on a
// terminal one line typed without echo.  One trailing newline is removed.
bool ReadPassword(wxString* password)
{
    fx::SecretString input;
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    {
        std::unique_ptr<NoEcho> noEcho;
        if (terminal) {
            std::fputs("Password: ", stderr);
            std::fflush(stderr);
            noEcho = std::make_unique<NoEcho>(STDIN_FILENO);
        }
        char c;
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            AppendSecret(input, c);
            if (terminal && c == '\n')
                break;
        }
        c = 0;
    }
    if (terminal)
        std::fputc('\n', stderr);

    if (!input.bytes.empty() && input.bytes.back() == '\n')
        input.bytes.pop_back();
    if (input.bytes.find('\0') != std::string::npos) {
        Error("The password must not hold a NUL character");
        return false;
    }
    if (!fx::StrictUtf8(input.bytes.data(), input.bytes.size())) {
        Error("The password is not valid UTF-8");
        return false;
    }
    *password = wxString::FromUTF8(input.bytes.data(), input.bytes.size());
    return true;
}

} // namespace

namespace {

// Shows what a keychain change came to; the exit status for it.
int Finish(const fx::KeyChange& change)
{
    if (change.saved)
        return kExitOk;
    if (!change.message.empty())
        Error(change.message.text);
    return kExitFailed;
}

} // namespace

int RunKeysList(const Invocation& inv)
{
    int status = kExitOk;
    if (!ExpectOperands(inv, "keys list", 0, "", &status))
        return status;
    KeychainSession keychain(inv.common);
    if (!keychain.Readable())
        return kExitFailed;
    // The window's key list shows the names sorted.
    std::vector<const fx::KeyRecord*> keys;
    for (const fx::KeyRecord& r : keychain.Keys().Records())
        keys.push_back(&r);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const fx::KeyRecord* a, const fx::KeyRecord* b) { return a->name < b->name; });
    for (const fx::KeyRecord* r : keys)
        Out(fx::PrintableName(r->name) + "\t" + (r->type == fx::KeyPasswordBased ? "password" : "generated"));
    // Said on stderr: a script reading the list still finds no line.
    if (keys.empty())
        Error(fx::NoKeysText(keychain.Keys().Path()));
    return kExitOk;
}

int RunKeysExport(const Invocation& inv)
{
    int status = kExitOk;
    if (!ExpectOperands(inv, "keys export", 2, "NAME and FILE", &status))
        return status;
    const wxString& name = inv.args.operands[0];
    const wxString path = Absolute(inv.args.operands[1]);
    if (IsDirectory(path)) {
        Error(fx::Say(fx::Said::OpenSource, path, fx::NotAFileReason(path)).CommandLine());
        return kExitFailed;
    }

    KeychainSession keychain(inv.common);
    if (!keychain.Readable())
        return kExitFailed;
    const fx::KeyRecord* key = keychain.Keys().FindKey(name);
    if (!key) {
        Error(fx::NoSuchKeyMessage(name, keychain.Path()).text);
        return kExitFailed;
    }
    int err = 0;
    if (!fx::KeyStore::Export(*key, path, inv.args.Has("overwrite"), &err)) {
        Error(err == EEXIST ? fx::Say(fx::Said::TargetExists, path).CommandLine()
                            : fx::Say(fx::Said::WriteTarget, path, fx::SysText(err)).CommandLine());
        return kExitFailed;
    }
    return kExitOk;
}

int RunKeysImport(const Invocation& inv)
{
    int status = kExitOk;
    if (!ExpectOperands(inv, "keys import", 1, "FILE", &status))
        return status;
    const wxString path = Absolute(inv.args.operands[0]);
    if (!IsRegularFile(path)) {
        Error(fx::Say(fx::Said::OpenSource, path, fx::NotAFileReason(path)).CommandLine());
        return kExitFailed;
    }

    KeychainSession keychain(inv.common);
    if (!keychain.Readable())
        return kExitFailed;
    const fx::KeyStore::ImportResult result = keychain.Keys().Import(path);
    if (!result.unreadable.empty()) {
        Error(result.unreadable.text);
        return kExitFailed;
    }
    if (!result.skipped.empty())
        Error(result.skipped.text);
    for (const fx::KeyMessage& refused : result.refused)
        Error(refused.text);
    if (result.change.status != fx::ConfigStatus::Ok && result.change.status != fx::ConfigStatus::Abandoned)
        return Finish(result.change);
    if (result.added.empty()) {
        if (result.refused.empty() && result.skipped.empty())
            Error(fx::NoKeysInFileMessage(path).text);
        return kExitFailed;
    }
    return kExitOk;
}

int RunKeysCreate(const Invocation& inv)
{
    int status = kExitOk;
    if (!ExpectOperands(inv, "keys create", 1, "NAME", &status))
        return status;
    const bool generated = inv.args.Has("generated");
    const bool fromStdin = inv.args.Has("password-stdin");
    if (generated == fromStdin)
        return UsageError("keys create", "give one of --generated and --password-stdin");
    const wxString& name = inv.args.operands[0];

    KeychainSession keychain(inv.common);
    if (!keychain.Readable())
        return kExitFailed;
    fx::KeyRecord record;
    record.name = name;
    record.type = generated ? fx::KeyGenerated : fx::KeyPasswordBased;
    record.password = "-";  // the name is checked before a password is asked for
    const fx::KeyRefusal refusal = fx::CheckNewKey(keychain.Keys().Records(), record);
    if (refusal != fx::KeyRefusal::None) {
        Error(fx::RefusalMessage(refusal, name, false).text);
        return kExitFailed;
    }
    wxString password;
    if (!generated && !ReadPassword(&password))
        return kExitFailed;
    return Finish(keychain.Keys().Create(name, record.type, password));
}

} // namespace ctl
