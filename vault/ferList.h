// The file list: the open vault's files with their keys.  Owns the row
// records and the open vault's index.
#pragma once

#include <memory>

#include <wx/listctrl.h>

#include "keys/KeyRecord.h"
#include "vault/VaultIndex.h"

class ferKey;

struct FileRecord {
    wxString fullPath;
    wxString fileName;
    wxString keyName;
};

struct SortState {
    int sortColumn;
    bool sortAscending;
};

class ferList : public wxListCtrl {
public:
    ferList(wxWindow* parent, ferKey* keyList);
    ~ferList() override;

    static void RegisterCrypto();

    // Rows.
    void AppendRow(const wxString& fullPath, const wxString& fileName, const wxString& keyName);
    void ClearRows();
    void SortRows();
    int FindRow(const wxString& fileName) const;  // -1 when not listed
    FileRecord* RecordAt(long row) const;
    static int wxCALLBACK CompareRows(wxIntPtr a, wxIntPtr b, wxIntPtr sortState);

    // The open vault (set by vault opening).
    wxString vaultDir;
    std::unique_ptr<fx::VaultIndex> vaultIndex;
    int insertCount = 0;

    // Encrypting, decrypting, deleting.
    bool AddFile(const wxString& path, const wxString& keyName);
    bool EncryptFile(const wxString& source, const wxString& destination, const fx::KeyRecord* record);
    void DecryptSelected();
    void SaveDecrypted(const FileRecord& record);
    bool DecryptFile(const wxString& source, const wxString& target);

    void OnColumnClick(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnListKeyDown(wxKeyEvent& event);

    ferKey* KeyList() const { return keyList_; }
    const SortState& Sort() const { return sort_; }

private:
    ferKey* keyList_ = nullptr;
    SortState sort_{0, false};
    bool columnAscending_[2] = {false, false};

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(ferList);
    wxDECLARE_EVENT_TABLE();
    ferList() = default;
};
