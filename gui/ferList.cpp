// The file list control: rows, their records and sorting.
#include "gui/ferList.h"

#include "core/vault/VaultFormat.h"
#include "core/crypto/Crypto.h"

wxIMPLEMENT_DYNAMIC_CLASS(ferList, wxListCtrl);

wxBEGIN_EVENT_TABLE(ferList, wxListCtrl)
    EVT_LIST_COL_CLICK(wxID_ANY, ferList::OnColumnClick)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, ferList::OnItemActivated)
    EVT_KEY_DOWN(ferList::OnListKeyDown)
wxEND_EVENT_TABLE()

ferList::ferList(wxWindow* parent, ferKey* keyList_)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_HRULES | wxHSCROLL, wxDefaultValidator, "listCtrl"),
      keyList(keyList_)
{
    // The records go with their rows, whoever deletes them.
    Bind(wxEVT_LIST_DELETE_ITEM, &ferList::OnDeleteItem, this);
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &ferList::OnDeleteAllItems, this);
    RegisterCrypto();
}

ferList::~ferList()
{
    // Closing the index writes "vault.conf" when it has changes.
    vaultIndex.reset();
    // Delete the rows while this object is still whole, so the records go
    // through the same path as every other deletion.
    DeleteAllItems();
    records_.clear();
}

void ferList::RegisterCrypto()
{
    fx::RegisterCrypto();
}

void ferList::AppendRow(const wxString& fullPath, const wxString& fileName, const wxString& keyName)
{
    auto record = std::make_unique<FileRecord>(FileRecord{fullPath, fileName, keyName});
    // A position beyond the end appends.
    const long row = InsertItem(insertCount, fileName, 0);
    ++insertCount;
    if (row < 0)
        return;
    SetItem(row, 1, keyName);
    FileRecord* raw = record.get();
    records_.emplace(raw, std::move(record));
    SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(raw));
}

void ferList::ClearRows()
{
    DeleteAllItems();
    // DeleteAllItems sends no notice for an empty list; nothing can be left then.
    records_.clear();
}

void ferList::OnDeleteItem(wxListEvent& event)
{
    records_.erase(RecordAt(event.GetIndex()));
}

void ferList::OnDeleteAllItems(wxListEvent&)
{
    records_.clear();
}

void ferList::SortRows()
{
    SortItems(&ferList::CompareRows, reinterpret_cast<wxIntPtr>(&sort_));
}

int ferList::FindRow(const wxString& fileName) const
{
    for (long row = 0, n = GetItemCount(); row < n; ++row) {
        const FileRecord* record = RecordAt(row);
        if (record && record->fileName == fileName)
            return static_cast<int>(row);
    }
    return -1;
}

FileRecord* ferList::RecordAt(long row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<FileRecord*>(GetItemData(row));
}

int wxCALLBACK ferList::CompareRows(wxIntPtr a, wxIntPtr b, wxIntPtr sortState)
{
    const auto* ra = reinterpret_cast<const FileRecord*>(a);
    const auto* rb = reinterpret_cast<const FileRecord*>(b);
    const auto* state = reinterpret_cast<const SortState*>(sortState);
    if (!ra || !rb || !state)
        return 0;
    // Plain comparison by character codes: upper case before lower case.
    const int cmp = state->sortColumn == 0 ? ra->fileName.Cmp(rb->fileName)
                                           : ra->keyName.Cmp(rb->keyName);
    const int sign = (cmp > 0) - (cmp < 0);
    return state->sortAscending ? sign : -sign;
}

void ferList::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    if (column < 0 || column > 1)
        return;
    if (column == sort_.sortColumn) {
        columnAscending_[column] = !columnAscending_[column];
        sort_.sortAscending = columnAscending_[column];
    } else {
        sort_.sortColumn = column;
        sort_.sortAscending = columnAscending_[column];
    }
    SortRows();
}
