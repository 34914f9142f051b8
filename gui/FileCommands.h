// SPDX-License-Identifier: Apache-2.0
// The window's commands on vault files: encrypting into the open vault,
// decrypting out of it, deleting from it and checking it.  Each takes the
// keys once when it starts (KeySnapshot), runs the core's checks and batch
// runners (core/vault/Vault.h, Batch.h) and shows their outcomes, in the
// core's words (core/vault/Outcome.h), as log lines and message boxes.  The
// file list only shows the rows and forwards the user's gestures here.
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

class ferList;
class KeySnapshot;
struct FileRecord;

namespace fx {
struct Outcome;
class OutputLimits;
class VaultSession;
}

class FileCommands {
public:
    // The commands on the vault `list` shows, whose rows they keep in step.
    explicit FileCommands(ferList& list);

    // One file: refused, asked about, encrypted with the key of that name.
    // True when it was encrypted.
    bool AddFile(const wxString& path, const wxString& keyName);
    // A drop or pick: one file as AddFile, several as one batch.
    void AddFiles(const wxArrayString& paths, const wxString& keyName);
    // One selected row as SaveDecrypted; several as one batch into one folder.
    void DecryptSelected();
    // The file of a row, into a folder the user picks.
    void SaveDecrypted(const FileRecord& record);
    // Decrypts into `dir` after the checks of the vault; reports failures.
    bool DecryptTo(const wxString& source, const wxString& dir, const fx::OutputLimits& limits,
                   const KeySnapshot& keys);
    // Deletes the selected files from the vault, each asked for first.
    void DeleteSelected();
    // Checks every file of the open vault (nothing is written) and shows
    // what it found in one summary box.
    void CheckVault();

private:
    // Logs an outcome's line and shows its message box.
    void Report(const fx::Outcome& outcome);
    void ShowSummary(const fx::Outcome& summary);
    // The folder for decrypted files, asked of the user; false when cancelled.
    bool PickOutputFolder(wxString* dir);
    // Batches: one progress window, the replace question with "Yes to all"
    // and "No to all", one summary box at the end.
    void AddBatch(const wxArrayString& paths, const wxString& keyName);
    void DecryptBatch(const std::vector<FileRecord>& files);
    // Shows the file `name` with the key `keyName`, a new row or its own.
    void ShowEncrypted(const wxString& name, const wxString& keyName);

    ferList& list_;
    fx::VaultSession& session_;
};
