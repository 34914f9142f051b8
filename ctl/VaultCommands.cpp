// SPDX-License-Identifier: Apache-2.0
// encrypt, decrypt, verify and list: the vault-file commands.
#include <algorithm>
#include <vector>

#include "core/config/VaultRegistry.h"
#include "ctl/Commands.h"
#include "ctl/Support.h"
#include <wx/config.h>

#include "core/io/TempFiles.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultIndex.h"
#include "core/vault/VaultListing.h"

namespace ctl {

namespace {

// A required option with a non-empty value; null after reporting a usage error.
const wxString* Required(const Invocation& inv, const char* command, const std::string& option, int* status)
{
    const wxString* value = inv.args.Value(option);
    if (!value || value->empty()) {
        *status = UsageError(command, "missing --" + wxString::FromUTF8(option.c_str()) + " DIR");
        return nullptr;
    }
    return value;
}

bool OpenVaultDir(const wxString& dir)
{
    if (IsDirectory(dir))
        return true;
    Error("Cannot open vault: " + dir);
    return false;
}

// A vault file named on the command line: a path when it holds a "/",
// otherwise a name inside the vault.
wxString VaultFilePath(const wxString& vaultDir, const wxString& operand)
{
    return operand.Find('/') != wxNOT_FOUND ? operand : vaultDir + "/" + operand;
}

// The folders plaintext must not go to: the registered vaults' and the one named.
std::vector<wxString> VaultFolders(const wxString& keychain, const wxString& vaultDir)
{
    fx::VaultRegistry registry(keychain);
    registry.Load();
    std::vector<wxString> folders = registry.Folders();
    if (!vaultDir.empty())
        folders.push_back(vaultDir);
    return folders;
}

void Report(const fx::Outcome& outcome)
{
    Error(outcome.CommandLine());
}

} // namespace

int RunEncrypt(const Invocation& inv)
{
    int status = kExitOk;
    const wxString* vault = Required(inv, "encrypt", "vault", &status);
    if (!vault)
        return status;
    const wxString* keyName = inv.args.Value("key");
    if (!keyName || keyName->empty())
        return UsageError("encrypt", "missing --key NAME");
    if (inv.args.operands.empty())
        return UsageError("encrypt", "no file to encrypt");

    const wxString vaultDir = TrimDir(*vault);
    if (!OpenVaultDir(vaultDir))
        return kExitFailed;
    fx::RemoveStaleTemps(vaultDir);

    KeychainSession keychain(inv.common);
    const fx::KeyRecord* key = keychain.Keys().FindKey(*keyName);
    if (!key) {
        Report(fx::Say(fx::Said::KeyNotFound, *keyName));
        return kExitFailed;
    }

    CatchInterrupts();
    fx::VaultIndex index(Absolute(vaultDir));
    fx::Vault target(vaultDir, &index);
    // Many files are flushed to disk together; one alone by itself.
    if (inv.args.operands.size() > 1)
        target.BeginBatch();
    const bool overwrite = inv.args.Has("overwrite");
    const bool showProgress = TerminalProgress::Wanted(inv.common);
    bool interruptReported = false;
    const auto commit = [&]() {
        for (const fx::Outcome& failed : target.Commit()) {
            Report(failed);
            status = kExitFailed;
        }
    };
    for (const wxString& path : inv.args.operands) {
        if (Interrupted())
            break;
        const fx::Outcome refusal = target.CheckAdd(path, key->name);
        if (!refusal.ok()) {
            Report(refusal);
            status = kExitFailed;
            continue;
        }
        const wxString fileName = BaseName(path);
        TerminalProgress progress(showProgress, "Encrypting " + fileName);
        const fx::Outcome result = target.Add(path, key, &progress, overwrite);
        if (!result.ok()) {
            interruptReported = result.cancelled();
            Report(result);
            status = kExitFailed;
            continue;
        }
        if (target.CommitDue())
            commit();
    }
    // What was finished is kept, also after an interrupt.
    commit();
    // The index is for display only: a failure to save it is reported but
    // does not undo the encryption.
    if (!index.Save())
        Error("Could not write the vault index: " + vaultDir + "/vault.conf");
    if (Interrupted() && !interruptReported) {
        Error("interrupted");
        return kExitFailed;
    }
    return status;
}

int RunDecrypt(const Invocation& inv)
{
    int status = kExitOk;
    const wxString* out = Required(inv, "decrypt", "out", &status);
    if (!out)
        return status;
    if (inv.args.operands.empty())
        return UsageError("decrypt", "no vault file to decrypt");
    const wxString* vault = inv.args.Value("vault");
    const wxString vaultDir = vault ? TrimDir(*vault) : wxString();
    for (const wxString& operand : inv.args.operands)
        if (operand.Find('/') == wxNOT_FOUND && vaultDir.empty())
            return UsageError("decrypt", "'" + operand + "' is not a path: give --vault DIR");
    if (!vaultDir.empty() && !OpenVaultDir(vaultDir))
        return kExitFailed;

    const wxString outDir = TrimDir(*out);
    if (!IsDirectory(outDir)) {
        Error("Not a directory: " + outDir);
        return kExitFailed;
    }
    if (!vaultDir.empty())
        fx::RemoveStaleTemps(vaultDir);
    fx::RemoveStaleTemps(outDir);

    KeychainSession keychain(inv.common);
    const fx::KeyLookup lookup = keychain.Lookup();
    const std::vector<wxString> vaults = VaultFolders(keychain.Path(), vaultDir);
    const bool overwrite = inv.args.Has("overwrite");
    CatchInterrupts();
    const bool showProgress = TerminalProgress::Wanted(inv.common);
    bool interruptReported = false;
    for (const wxString& operand : inv.args.operands) {
        if (Interrupted())
            break;
        const wxString source = VaultFilePath(vaultDir, operand);
        TerminalProgress progress(showProgress, "Decrypting " + BaseName(source));
        const fx::Outcome result = fx::Vault::Extract(source, outDir, vaults, overwrite, lookup, &progress);
        if (!result.ok()) {
            interruptReported = result.cancelled();
            Report(result);
            status = kExitFailed;
        }
    }
    if (Interrupted() && !interruptReported) {
        Error("interrupted");
        return kExitFailed;
    }
    return status;
}

int RunVerify(const Invocation& inv)
{
    int status = kExitOk;
    const wxString* vault = Required(inv, "verify", "vault", &status);
    if (!vault)
        return status;
    const wxString vaultDir = TrimDir(*vault);

    std::vector<wxString> names = inv.args.operands;
    if (names.empty()) {
        if (!fx::ListVaultFiles(vaultDir, &names)) {
            Error("Cannot open vault: " + vaultDir);
            return kExitFailed;
        }
        std::sort(names.begin(), names.end());
    } else if (!OpenVaultDir(vaultDir)) {
        return kExitFailed;
    }
    fx::RemoveStaleTemps(vaultDir);

    KeychainSession keychain(inv.common);
    const fx::KeyLookup lookup = keychain.Lookup();
    for (const wxString& name : names) {
        const wxString source = VaultFilePath(vaultDir, name);
        wxString state;
        if (!Exists(source)) {
            state = "missing";
        } else if (!IsRegularFile(source) || BaseName(source) == "vault.conf") {
            state = "error";
            Report(fx::Say(fx::Said::NotVaultFile, source));
        } else {
            const fx::VaultResult result = fx::Vault::Verify(source, lookup);
            switch (result.status) {
            case fx::VaultStatus::Ok: state = "ok"; break;
            case fx::VaultStatus::KeyMissing: state = "key missing"; break;
            case fx::VaultStatus::AuthFailed: state = "damaged"; break;
            case fx::VaultStatus::ShortHeader: state = "short"; break;
            default:
                state = "error";
                Report(fx::DecryptOutcome(result, source, wxString()));
                break;
            }
        }
        Out(name + ": " + state);
        if (state != "ok")
            status = kExitFailed;
    }
    return status;
}

int RunList(const Invocation& inv)
{
    int status = kExitOk;
    const wxString* vault = Required(inv, "list", "vault", &status);
    if (!vault)
        return status;
    if (!inv.args.operands.empty())
        return UsageError("list", "unexpected argument '" + inv.args.operands.front() + "'");
    const wxString vaultDir = TrimDir(*vault);

    const fx::VaultIndex index(Absolute(vaultDir));
    // Files the index lacks are shown with the key their header names.
    KeychainSession keychain(inv.common);
    std::vector<fx::ListedFile> files;
    if (!fx::ListVault(vaultDir, index, keychain.Keys().Records(), &files)) {
        Error("Cannot open vault: " + vaultDir);
        return kExitFailed;
    }
    fx::RemoveStaleTemps(vaultDir);
    std::sort(files.begin(), files.end(),
              [](const fx::ListedFile& a, const fx::ListedFile& b) { return a.name < b.name; });
    for (const fx::ListedFile& file : files)
        Out(file.name + "\t" + file.key
            + (file.conflictOf.empty() ? wxString() : "\t" + fx::ConflictCopyText(file.conflictOf)));
    return kExitOk;
}

} // namespace ctl
