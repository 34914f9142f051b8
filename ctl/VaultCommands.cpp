// SPDX-License-Identifier: Apache-2.0
// encrypt, decrypt, verify and list: the vault-file commands.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <wx/translation.h>

#include "ctl/Commands.h"
#include "ctl/Support.h"

#include "core/config/Translations.h"
#include "core/vault/Batch.h"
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
        *status = UsageError(command, wxString::Format(_("missing --%s DIR"), wxString::FromUTF8(option.c_str())));
        return nullptr;
    }
    return value;
}

void Report(const fx::Outcome& outcome)
{
    Error(outcome.CommandLine());
}

// Why the folder `dir` cannot be listed: the system's error number (0 when
// it can be, by now).
int FolderError(const wxString& dir)
{
    struct stat st;
    if (::stat(fx::OsPath(dir).c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    const fx::DirHandle d(::opendir(fx::OsPath(dir).c_str()));
    return d ? 0 : errno;
}

// The vault folder `dir` cannot be opened, and why.
fx::Outcome Unopened(const wxString& dir)
{
    const int err = FolderError(dir);
    return fx::Describe(fx::Status::VaultUnopened, dir, err ? fx::SysText(err) : wxString());
}

bool OpenVaultDir(const wxString& dir)
{
    if (IsDirectory(dir))
        return true;
    Report(Unopened(dir));
    return false;
}

// A vault file named on the command line: a path when it holds a "/",
// otherwise a name inside the vault.
wxString VaultFilePath(const wxString& vaultDir, const wxString& operand)
{
    return operand.Find('/') != wxNOT_FOUND ? operand : vaultDir + "/" + operand;
}

// The path in the vault `vaultDir` that `operand` names: a relative path
// the vault holds ("Photos/2024/a.jpg", a folder too), or a path to a file
// or folder inside the vault folder; empty for any other.
wxString VaultPathOf(const wxString& vaultDir, const wxString& operand)
{
    if (vaultDir.empty())
        return wxString();
    const wxString trimmed = TrimDir(operand);
    struct stat st;
    if (fx::IsVaultPath(trimmed) && ::lstat(fx::OsPath(vaultDir + "/" + trimmed).c_str(), &st) == 0)
        return trimmed;
    // A path into the vault folder, by the real folders.
    const wxString top = fx::RealPath(vaultDir);
    const wxString real = fx::RealPath(trimmed);
    wxString rest;
    if (!top.empty() && real.StartsWith(top + "/", &rest) && fx::IsVaultPath(rest))
        return rest;
    return wxString();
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
        return UsageError("encrypt", _("missing --key NAME"));
    if (inv.args.operands.empty())
        return UsageError("encrypt", _("no file to encrypt"));
    const wxString vaultDir = TrimDir(*vault);
    if (!OpenVaultDir(vaultDir))
        return kExitFailed;

    KeychainSession keychain(inv.common);
    const fx::KeyRecord* key = keychain.Keys().FindKey(*keyName);
    if (!key) {
        Report(fx::Describe(fx::Status::KeyNotFound, *keyName));
        return kExitFailed;
    }
    CatchInterrupts();
    fx::VaultIndex index(Absolute(vaultDir));
    index.KnowKeysOf(keychain.Keys().Records());
    fx::Vault target(vaultDir, &index);
    TerminalBatch batch(TerminalProgress::Wanted(inv.common));
    // A folder goes in file by file with its paths, and never one that is,
    // holds or lies in any vault the keychain registers.
    const std::vector<wxString> registered = fx::OutputLimits::Load(keychain.Path(), vaultDir).Vaults();
    const fx::BatchResult done =
        fx::EncryptBatch(target, inv.args.operands, *key, inv.args.Has("overwrite"), batch, registered);
    // The index is for display only: a failure to save it does not undo the
    // encryption.  The index says it once, with its reason, in the log.
    (void)index.Save();
    // What the folders' walks left out, a line each.
    for (const wxString& line : done.leftOut)
        Error(line);
    const int result = TerminalBatch::Status(done);
    return done.faultyLeftOut > 0 ? kExitFailed : result;
}

int RunDecrypt(const Invocation& inv)
{
    int status = kExitOk;
    const wxString* out = Required(inv, "decrypt", "out", &status);
    if (!out)
        return status;
    if (inv.args.operands.empty())
        return UsageError("decrypt", _("no vault file to decrypt"));
    const wxString* vault = inv.args.Value("vault");
    const wxString vaultDir = vault ? TrimDir(*vault) : wxString();
    // A file or folder of the vault comes out by its path in the vault; a
    // vault file named by a path elsewhere by its own name.
    fx::BatchFiles files;
    for (const wxString& operand : inv.args.operands) {
        if (operand.Find('/') == wxNOT_FOUND && vaultDir.empty())
            return UsageError("decrypt", wxString::Format(_("'%s' is not a path: give --vault DIR"), operand));
        const wxString inVault = VaultPathOf(vaultDir, operand);
        if (inVault.empty()) {
            files.sources.push_back(VaultFilePath(vaultDir, operand));
            files.names.push_back(fx::BaseName(operand));
            continue;
        }
        fx::BatchFiles found = fx::FilesToDecrypt(vaultDir, {inVault});
        for (size_t i = 0; i < found.sources.size(); ++i) {
            files.sources.push_back(found.sources[i]);
            files.names.push_back(found.names[i]);
        }
        for (wxString& folder : found.emptyFolders)
            files.emptyFolders.push_back(folder);
        for (wxString& line : found.leftOut)
            files.leftOut.push_back(line);
        files.faulty += found.faulty;
        for (fx::BatchFailure& refused : found.refused)
            files.refused.push_back(refused);
    }
    if (!vaultDir.empty() && !OpenVaultDir(vaultDir))
        return kExitFailed;
    const wxString outDir = TrimDir(*out);
    if (!IsDirectory(outDir)) {
        // The sentence says what is wrong with a file; a missing one says why.
        const int err = FolderError(outDir);
        Report(
            fx::Describe(fx::Status::OutputNotFolder, outDir, err && err != ENOTDIR ? fx::SysText(err) : wxString()));
        return kExitFailed;
    }

    KeychainSession keychain(inv.common);
    fx::OutputLimits limits = fx::OutputLimits::Load(keychain.Path(), vaultDir);
    if (inv.args.Has("synced-ok"))
        limits.AllowSynced();
    CatchInterrupts();
    TerminalBatch batch(TerminalProgress::Wanted(inv.common));
    const fx::BatchResult done = fx::DecryptBatch(files, outDir, limits, inv.args.Has("overwrite"), keychain.Lookup(), batch);
    for (const wxString& line : done.leftOut)
        Error(line);
    const int result = TerminalBatch::Status(done);
    return done.faultyLeftOut > 0 ? kExitFailed : result;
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
        // The whole tree, by path.
        if (!fx::VaultTreeFiles(vaultDir, &names)) {
            Report(Unopened(vaultDir));
            return kExitFailed;
        }
    } else if (!OpenVaultDir(vaultDir)) {
        return kExitFailed;
    }

    KeychainSession keychain(inv.common);
    std::vector<wxString> sources;
    for (const wxString& name : names) {
        const wxString inVault = VaultPathOf(vaultDir, name);
        sources.push_back(inVault.empty() ? VaultFilePath(vaultDir, name) : vaultDir + "/" + inVault);
    }
    // Each file's line is printed when it was checked; the progress names
    // the file checked next.
    CountProgress progress(CountProgress::Wanted(inv.common), names.size());
    if (!names.empty())
        progress.Start(1, names.front());
    // Without a front end nothing cancels the batch: `each` gets every file.
    (void)fx::VerifyBatch(vaultDir, sources, keychain.Lookup(), [&](size_t i, const fx::Verdict& verdict) {
        if (!verdict.why.ok()) {
            progress.Clear();
            Report(verdict.why);
        }
        Out(fx::PrintableName(names[i]) + ": " + verdict.state);
        if (!verdict.ok())
            status = kExitFailed;
        if (i + 1 < names.size())
            progress.Start(i + 2, names[i + 1]);
    });
    return status;
}

int RunList(const Invocation& inv)
{
    int status = kExitOk;
    const wxString* vault = Required(inv, "list", "vault", &status);
    if (!vault)
        return status;
    if (!inv.args.operands.empty())
        return UsageError("list", wxString::Format(_("unexpected argument '%s'"), inv.args.operands.front()));
    const wxString vaultDir = TrimDir(*vault);

    const fx::VaultIndex index(Absolute(vaultDir));
    // Files the index lacks are shown with the key their header names.
    KeychainSession keychain(inv.common);
    fx::FileListing files;
    // The lines are read by scripts: their words ("Unknown", "not a vault file", ...) stay English.
    const bool opened = [&] {
        const fx::SourceLanguageWords english;
        return fx::OpenVault(vaultDir, index, keychain.Keys().Records(), &files);
    }();
    if (!opened) {
        Report(Unopened(vaultDir));
        return kExitFailed;
    }
    // Sorted by reference: the records themselves would be copied at every move.
    std::vector<const fx::ListedFile*> sorted;
    sorted.reserve(files.size());
    for (const fx::ListedFile& file : files)
        sorted.push_back(&file);
    std::sort(sorted.begin(), sorted.end(),
              [](const fx::ListedFile* a, const fx::ListedFile* b) { return a->name < b->name; });
    if (inv.args.Has("null")) {
        // Each field as it is, ended by a NUL, three to a file: no name or
        // key holds a NUL.
        for (const fx::ListedFile* file : sorted)
            for (const std::string* field : {&file->name, &file->key, &file->conflictOf}) {
                std::fwrite(field->data(), 1, field->size(), stdout);
                std::fputc('\0', stdout);
            }
        return kExitOk;
    }
    const fx::SourceLanguageWords english;
    // One line per file: no name or key may break it.  The listing's UTF-8
    // becomes text here, once per field.
    const auto printable = [](const std::string& utf8) {
        return fx::PrintableName(wxString::FromUTF8(utf8.data(), utf8.size()));
    };
    for (const fx::ListedFile* file : sorted)
        Out(printable(file->name) + "\t" + printable(file->key)
            + (file->conflictOf.empty() ? wxString() : "\t" + fx::ConflictCopyText(printable(file->conflictOf))));
    return kExitOk;
}

int RunDelete(const Invocation& inv)
{
    int status = kExitOk;
    const wxString* vault = Required(inv, "delete", "vault", &status);
    if (!vault)
        return status;
    if (inv.args.operands.empty())
        return UsageError("delete", _("no file to delete"));
    const wxString vaultDir = TrimDir(*vault);
    if (!OpenVaultDir(vaultDir))
        return kExitFailed;
    fx::VaultIndex index(Absolute(vaultDir));
    fx::Vault target(vaultDir, &index);
    const bool forGood = inv.args.Has("no-trash");
    for (const wxString& name : inv.args.operands) {
        // A vault file's name or its path in the vault, never a path
        // elsewhere (absolute, through "..") nor the index nor a folder.
        fx::Outcome result;
        if (!fx::IsVaultPath(name) || name == "vault.conf" || IsDirectory(target.PathOf(name)))
            result = fx::Describe(fx::Status::NotVaultFile, vaultDir + "/" + name);
        else if (!fx::Exists(target.PathOf(name)))
            result = fx::Describe(fx::Status::DeleteFailed, target.PathOf(name), fx::SysText(ENOENT));
        else
            result = target.Remove(name, forGood ? fx::Vault::Removal::ForGood : fx::Vault::Removal::Trash);
        if (!result.ok()) {
            Report(result);
            status = kExitFailed;
        }
    }
    // Done only once the index says so on disk.
    if (!index.Save())
        status = kExitFailed;
    return status;
}

} // namespace ctl
