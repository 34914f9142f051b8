// SPDX-License-Identifier: Apache-2.0
// The file list: shows the files of the window's open vault with their keys
// and runs the commands on them through the window's vault session.  Owns
// the row records.
//
// The list is the toolkit's native table (a tree view on GTK), so a screen
// reader reads its rows, cells, column headers and selection.  Its rows are
// this object's records, in row order; the table asks for the texts of the
// rows it draws, so a large vault costs no measuring or drawing per row.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/dataview.h>

#include "core/keys/KeyRecord.h"
#include "core/vault/VaultFile.h"
#include "core/vault/VaultListing.h"
#include "gui/FolderWatch.h"

namespace fx {
struct Outcome;
class OutputLimits;
class VaultSession;
}

class ferKey;
class FileCommands;
class FileRows;

// A row's file; its path is the vault folder + "/" + fileName (PathOf).
struct FileRecord {
    wxString fileName;   // the vault file's full name, as shown in column 0
    wxString keyName;    // the key shown in column 1, or "Unknown"
    wxString conflictOf; // the vault file this one is a sync conflict copy of, if any
};

// The order of the rows; CompareRows reads it.
struct SortState {
    int sortColumn;      // 0 "File", 1 "Key"
    bool sortAscending;  // false: descending
};

class ferList : public wxDataViewCtrl {
public:
    // The list of the vault open in `session` (the window's, which outlives it).
    ferList(wxWindow* parent, fx::VaultSession& session);
    ~ferList() override;

    // The key list whose keys the commands use; the window sets it once,
    // when both lists exist.
    void UseKeyList(ferKey* keys) { keyList_ = keys; }
    ferKey* KeyList() const { return keyList_; }

    // The open vault.
    fx::VaultSession& Session() const { return session_; }
    // Its folder, without a trailing "/"; empty when no vault is open.
    const wxString& VaultDir() const;
    // Keeps the rows in step with the open vault's folder; vault opening
    // points it at the folder.
    FolderWatch* Watch() const { return folderWatch_.get(); }

    // Rows.  Each row owns its FileRecord; it is released with the row.
    void AppendRow(wxString fileName, wxString keyName, wxString conflictOf = wxString());
    // The same for a listed file, whose UTF-8 texts become the row's.
    void AppendRow(const fx::ListedFile& file);
    // Replaces every row by the files of a listing, taking their texts, in
    // the order the sort state gives; the listing's records go as they are taken.
    void ShowListing(fx::FileListing& files);
    // Gives a row the key and conflict mark of its listed file when they
    // changed, and shows it anew; false when they had not.
    bool UpdateRow(long row, const fx::ListedFile& file);
    // Shows the key of a listed row anew after its record changed.
    void RefreshRow(long row);
    void DeleteRow(long row);
    void ClearRows();
    // Sorts the rows by the sort state; the selected and current files stay
    // selected and current.
    void SortRows();
    int FindRow(const wxString& fileName) const;  // -1 when not listed
    FileRecord* RecordAt(long row) const;
    // The path of a row's file in the open vault.
    wxString PathOf(const FileRecord& record) const { return VaultDir() + "/" + record.fileName; }
    size_t RecordCount() const { return rows_.size(); }
    long RowCount() const { return static_cast<long>(rows_.size()); }
    // The text a cell shows: column 0 the file's name, column 1 its key (a
    // conflict copy says so after the key).
    wxString CellText(long row, int column) const;
    static int wxCALLBACK CompareRows(wxIntPtr a, wxIntPtr b, wxIntPtr sortState);

    // Selection and the current row (the one the keyboard is on), by row.
    std::vector<long> SelectedRows() const;
    void SelectRow(long row, bool select = true);
    long CurrentRow() const;  // -1 when none
    void SetCurrentRow(long row);
    // Where a row stands in the list's window; empty when it is not shown.
    wxRect RowRect(long row) const;
    // The height of one row, with or without rows; how many whole rows the
    // list shows at its present size.
    int RowHeight() const;
    int RowsInView() const;
    // Where the header shows the sort arrow (-1: nowhere), and its direction.
    int SortIndicatorColumn() const;
    bool SortIndicatorAscending() const;

    // The window's commands on the files, which the list's gestures and the
    // calls below go to; the window sets them once, and takes them back
    // before they go (none: the list only shows rows).
    void UseCommands(FileCommands* commands) { commands_ = commands; }
    FileCommands* Commands() const { return commands_; }
    // The commands on the files, forwarded to the window's FileCommands:
    // encrypting (one file, or several as one batch), decrypting the
    // selected files, deleting them (each asked first), checking the vault.
    bool AddFile(const wxString& path, const wxString& keyName);
    void AddFiles(const wxArrayString& paths, const wxString& keyName);
    void DecryptSelected();
    void DeleteSelected();
    void CheckVault();

    // A click on a column header: sorts by that column (-1: no column).
    void SortByColumn(int column);
    void OnColumnClick(wxDataViewEvent& event);
    void OnItemActivated(wxDataViewEvent& event);
    void OnListKeyDown(wxKeyEvent& event);

    const SortState& Sort() const { return sort_; }

    // The table's item of a row (not Ok for none), and the row of an item.
    wxDataViewItem ItemOf(long row) const;
    long RowOf(const wxDataViewItem& item) const;  // -1 when none

private:
    // Whether row a stands before row b in the sort state's order.
    struct RowBefore {
        const SortState* sort;
        bool operator()(const std::unique_ptr<FileRecord>& a, const std::unique_ptr<FileRecord>& b) const
        {
            return CompareRows(reinterpret_cast<wxIntPtr>(a.get()), reinterpret_cast<wxIntPtr>(b.get()),
                               reinterpret_cast<wxIntPtr>(sort))
                   < 0;
        }
    };
    RowBefore RowOrder() const { return RowBefore{&sort_}; }
    // The header's arrow for the sort state.
    void ShowSortArrows();
    // Tells the table of all rows anew (it drops its selection).
    void ResetRows();
    // Appends a row that takes the three texts (they are left empty).
    void TakeRow(wxString& fileName, wxString& keyName, wxString& conflictOf);
    // The same for a listed file's UTF-8 texts.
    void TakeRow(const fx::ListedFile& file);
    // A listed key as text: a vault's files share few keys, so the last one
    // converted is kept.
    const wxString& KeyText(const std::string& utf8);

    fx::VaultSession& session_;
    ferKey* keyList_ = nullptr;
    FileRows* model_ = nullptr;  // the table's, which holds a reference to it
    SortState sort_{0, false};
    bool columnAscending_[2] = {false, false};
    std::vector<std::unique_ptr<FileRecord>> rows_;  // in row order
    // File name -> row, built when first asked for and rebuilt when rows
    // were sorted or deleted.  Keyed by the rows' own names, not copies (a
    // large vault's names would be held twice): a key points into its
    // row's record, so the map is only looked into while it is valid.
    struct NameHash {
        size_t operator()(const wxString* name) const { return std::hash<wxString>()(*name); }
    };
    struct SameName {
        bool operator()(const wxString* a, const wxString* b) const { return *a == *b; }
    };
    mutable std::unordered_map<const wxString*, long, NameHash, SameName> rowOf_;
    mutable bool rowOfValid_ = true;
    std::unique_ptr<FolderWatch> folderWatch_;
    FileCommands* commands_ = nullptr;
    std::string lastKeyUtf8_;  // see KeyText
    wxString lastKey_;

    wxDECLARE_ABSTRACT_CLASS(ferList);
    wxDECLARE_NO_COPY_CLASS(ferList);
    wxDECLARE_EVENT_TABLE();
};
