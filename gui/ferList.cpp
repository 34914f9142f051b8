// SPDX-License-Identifier: Apache-2.0
// The file list control: rows, their records and sorting.
#include "gui/ferList.h"

#include <algorithm>

#include "core/vault/VaultFormat.h"
#include "core/vault/VaultListing.h"
#include "core/vault/VaultSession.h"

wxIMPLEMENT_ABSTRACT_CLASS(ferList, wxListCtrl);

wxBEGIN_EVENT_TABLE(ferList, wxListCtrl)
    EVT_LIST_COL_CLICK(wxID_ANY, ferList::OnColumnClick)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, ferList::OnItemActivated)
    EVT_KEY_DOWN(ferList::OnListKeyDown)
wxEND_EVENT_TABLE()

ferList::ferList(wxWindow* parent, fx::VaultSession& session)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxHSCROLL, wxDefaultValidator, "listCtrl"),
      session_(session), folderWatch_(std::make_unique<FolderWatch>(this))
{
    // The records go with their rows, whoever deletes them.
    Bind(wxEVT_LIST_DELETE_ITEM, &ferList::OnDeleteItem, this);
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &ferList::OnDeleteAllItems, this);
    // The header shows the order from the start: by name, descending.
    ShowSortIndicator(sort_.sortColumn, sort_.sortAscending);
}

ferList::~ferList()
{
    folderWatch_.reset();
    // Delete the rows while this object is still whole, so the records go
    // through the same path as every other deletion.
    DeleteAllItems();
    rows_.clear();
}

const wxString& ferList::VaultDir() const
{
    return session_.Dir();
}

void ferList::AppendRow(wxString fileName, wxString keyName, wxString conflictOf)
{
    TakeRow(fileName, keyName, conflictOf);
}

void ferList::AppendRow(fx::ListedFile& file)
{
    TakeRow(file.name, file.key, file.conflictOf);
}

void ferList::TakeRow(wxString& fileName, wxString& keyName, wxString& conflictOf)
{
    // The toolkit's strings have no moves: swaps hand the texts over.
    auto record = std::make_unique<FileRecord>();
    record->fileName.swap(fileName);
    record->keyName.swap(keyName);
    record->conflictOf.swap(conflictOf);
    rows_.push_back(std::move(record));
    if (rowOfValid_)
        rowOf_.emplace(&rows_.back()->fileName, static_cast<long>(rows_.size() - 1));
    SetItemCount(static_cast<long>(rows_.size()));
}

void ferList::RefreshRow(long row)
{
    if (row >= 0 && row < GetItemCount())
        RefreshItem(row);
}

wxString ferList::OnGetItemText(long item, long column) const
{
    const FileRecord* record = RecordAt(item);
    if (!record)
        return wxString();
    if (column == 0)
        return record->fileName;
    // A conflict copy says so after its key (the Key column sorts by the key alone).
    if (!record->conflictOf.empty())
        return record->keyName + " (" + fx::ConflictCopyText(record->conflictOf) + ")";
    return record->keyName;
}

void ferList::ClearRows()
{
    DeleteAllItems();
    // DeleteAllItems sends no notice for an empty list; nothing can be left then.
    rows_.clear();
    rowOf_.clear();
    // The rows that follow (a whole vault, often) are found by name only
    // once something asks.
    rowOfValid_ = false;
}

void ferList::OnDeleteItem(wxListEvent& event)
{
    // Sent before the control drops the row.
    const long row = event.GetIndex();
    if (row >= 0 && row < static_cast<long>(rows_.size())) {
        rows_.erase(rows_.begin() + row);
        rowOfValid_ = false;
    }
}

void ferList::OnDeleteAllItems(wxListEvent&)
{
    rows_.clear();
    rowOf_.clear();
    rowOfValid_ = true;
}

void ferList::SortRows()
{
    // The rows are this list's own: one sort of the records, then one redraw.
    // The control keeps selections by position, so a selection would land on
    // another file after the sort: sorting clears it.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        SetItemState(row, 0, wxLIST_STATE_SELECTED);
    const auto before = [this](const std::unique_ptr<FileRecord>& a, const std::unique_ptr<FileRecord>& b) {
        return CompareRows(reinterpret_cast<wxIntPtr>(a.get()), reinterpret_cast<wxIntPtr>(b.get()),
                           reinterpret_cast<wxIntPtr>(&sort_))
               < 0;
    };
    // A file added to sorted rows (the common case in a large vault) is
    // moved to its place, after the rows that sort equal to it, as the
    // stable sort would put it.
    if (rows_.size() > 1 && std::is_sorted(rows_.begin(), rows_.end() - 1, before)) {
        const auto place = std::upper_bound(rows_.begin(), rows_.end() - 1, rows_.back(), before);
        std::rotate(place, rows_.end() - 1, rows_.end());
        // Only the rows from there on moved.
        if (rowOfValid_)
            for (size_t row = static_cast<size_t>(place - rows_.begin()); row < rows_.size(); ++row)
                rowOf_[&rows_[row]->fileName] = static_cast<long>(row);
    } else {
        std::stable_sort(rows_.begin(), rows_.end(), before);
        rowOfValid_ = false;
    }
    ShowSortIndicator(sort_.sortColumn, sort_.sortAscending);
    if (!rows_.empty())
        RefreshItems(0, static_cast<long>(rows_.size()) - 1);
}

int ferList::FindRow(const wxString& fileName) const
{
    if (!rowOfValid_) {
        rowOf_.clear();
        for (size_t row = 0; row < rows_.size(); ++row)
            rowOf_.emplace(&rows_[row]->fileName, static_cast<long>(row));
        rowOfValid_ = true;
    }
    const auto it = rowOf_.find(&fileName);
    return it == rowOf_.end() ? -1 : static_cast<int>(it->second);
}

FileRecord* ferList::RecordAt(long row) const
{
    if (row < 0 || row >= static_cast<long>(rows_.size()))
        return nullptr;
    return rows_[row].get();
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
