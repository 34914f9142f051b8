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
#include <wx/translation.h>

#include "ctl/Commands.h"
#include "ctl/Support.h"

namespace ctl {

namespace {

bool ExpectOperands(const Invocation& inv, const char* command, size_t count, const char* what, int* status)
{
    if (inv.args.operands.size() == count)
        return true;
    *status = UsageError(command, inv.args.operands.size() < count
                                      ? wxString::Format(_("missing %s"), wxString::FromUTF8(what))
                                      : wxString::Format(_("unexpected argument '%s'"), inv.args.operands[count]));
    return false;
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
            std::fputs(_("Password: ").utf8_str(), stderr);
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
        Error(_("The password must not hold a NUL character"));
        return false;
    }
    if (!fx::StrictUtf8(input.bytes.data(), input.bytes.size())) {
        Error(_("The password is not valid UTF-8"));
        return false;
    }
    *password = wxString::FromUTF8(input.bytes.data(), input.bytes.size());
    return true;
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
        // "password" and "generated" are not translated: scripts read these lines.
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
        Error(fx::Describe(fx::Status::OpenSource, path, fx::NotAFileReason(path)).CommandLine());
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
    bool saved = false;
    const fx::KeyMessage refused = keychain.Keys().ExportChecked(*key, path, inv.args.Has("overwrite"), &err, &saved);
    if (!refused.empty()) {
        Error(refused.text);
        return kExitFailed;
    }
    if (!saved) {
        Error(err == EEXIST ? fx::Describe(fx::Status::TargetExists, path).CommandLine()
                            : fx::Describe(fx::Status::WriteTarget, path, fx::SysText(err)).CommandLine());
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
        Error(fx::Describe(fx::Status::OpenSource, path, fx::NotAFileReason(path)).CommandLine());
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
        return UsageError("keys create", _("give one of --generated and --password-stdin"));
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
