// SPDX-License-Identifier: Apache-2.0
// The window's commands on vault files: encrypting into the open vault,
// decrypting out of it, deleting from it and checking it.  Each takes the
// keys once when it starts (KeySnapshot), runs the core's checks and batch
// runners (core/vault/Vault.h, Batch.h) and shows their outcomes, in the
// core's words (core/vault/Outcome.h), as log lines and message boxes.  The
// file list only shows the rows and forwards the user's gestures here.
//
// The window does one thing at a time: each command below that a user starts
// begins an Activity (gui/Activity.h) and does nothing while another runs.
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

class ferList;
class KeySnapshot;
struct FileRecord;

namespace fx {
class InstalledKeychain;
struct Outcome;
class OutputLimits;
class VaultSession;
}

class FileCommands {
public:
    // The commands on the vault `list` shows, whose rows they keep in step;
    // `keychain` tells where decrypted files may not go.  Both outlive them.
    FileCommands(ferList& list, fx::InstalledKeychain& keychain);

    // Add File: the files the user picks, encrypted with the key `keyName`.
    void PickAndAdd(const wxString& keyName);
    // Add Folder: the folder the user picks, encrypted file by file with its
    // paths, with the key `keyName`.
    void PickFolderAndAdd(const wxString& keyName);
    // Files dropped on the list, encrypted with the key `keyName`; false
    // when they were not taken (another command runs).
    bool Drop(const wxArrayString& paths, const wxString& keyName);
    // One selected row as SaveDecrypted; several as one batch into one folder.
    void DecryptSelected();
    // A double-click or Enter on a row: that row's file, or every selected
    // one when several are selected.
    void Activate(long row);
    // Deletes the selected files from the vault, each asked for first.
    void DeleteSelected();
    // Checks every file of the open vault (nothing is written) and shows
    // what it found in one summary box.
    void CheckVault();

    // The parts of those commands, inside one that runs.
    // One file: refused, asked about, encrypted with the key of that name.
    // True when it was encrypted.
    bool AddFile(const wxString& path, const wxString& keyName);
    // One file as AddFile, several as one batch.
    void AddFiles(const wxArrayString& paths, const wxString& keyName);
    // The file of a row, into a folder the user picks.
    void SaveDecrypted(const FileRecord& record);
    // Decrypts into `dir` after the checks of the vault; reports failures.
    // `as`: the file's path below `dir` (its path in the vault); empty, its name.
    bool DecryptTo(const wxString& source, const wxString& dir, const fx::OutputLimits& limits,
                   const KeySnapshot& keys, const wxString& as = wxString());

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
    void DecryptRows(const std::vector<long>& rows);
    void DeleteRows();

    ferList& list_;
    fx::InstalledKeychain& keychain_;
    fx::VaultSession& session_;
};
