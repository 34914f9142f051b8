// SPDX-License-Identifier: Apache-2.0
// The file list control: rows, their records and sorting.
#include "gui/ferList.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <gtk/gtk.h>
#include <wx/translation.h>

#include "core/io/File.h"
#include "core/vault/VaultFormat.h"
#include "core/vault/VaultListing.h"
#include "core/vault/VaultSession.h"

// The table's view of the rows: their number, kept in step by the list's
// notices, and the texts of the cells it draws or a screen reader reads.
class FileRows : public wxDataViewVirtualListModel {
public:
    explicit FileRows(const ferList* list) : wxDataViewVirtualListModel(0), list_(list) {}

    // The list is going: from now on there are no rows to show.
    void Detach() { list_ = nullptr; }

    unsigned int GetColumnCount() const override { return 2; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override
    {
        value = list_ ? list_->CellText(static_cast<long>(row), static_cast<int>(column)) : wxString();
    }
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

private:
    const ferList* list_;
};

wxIMPLEMENT_ABSTRACT_CLASS(ferList, wxDataViewCtrl);

wxBEGIN_EVENT_TABLE(ferList, wxDataViewCtrl)
    EVT_DATAVIEW_COLUMN_HEADER_CLICK(wxID_ANY, ferList::OnColumnClick)
    EVT_DATAVIEW_ITEM_ACTIVATED(wxID_ANY, ferList::OnItemActivated)
    EVT_KEY_DOWN(ferList::OnListKeyDown)
wxEND_EVENT_TABLE()

namespace {

constexpr int kFileColumnWidth = 300;
constexpr int kKeyColumnWidth = 150;

GtkTreeViewColumn* NativeColumn(const wxDataViewColumn* column)
{
    return GTK_TREE_VIEW_COLUMN(column->GetGtkHandle());
}

// The header's arrow, drawn by the toolkit's own column: a column that sorts
// by this list's rules is not one the toolkit sorts, so it is set here.
void ShowSortArrow(const wxDataViewColumn* column, bool shown, bool ascending)
{
    GtkTreeViewColumn* native = NativeColumn(column);
    gtk_tree_view_column_set_sort_indicator(native, shown);
    if (shown)
        gtk_tree_view_column_set_sort_order(native, ascending ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING);
}

} // namespace

ferList::ferList(wxWindow* parent, fx::VaultSession& session)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxDV_MULTIPLE | wxDV_HORIZ_RULES, wxDefaultValidator, "listCtrl"),
      session_(session), folderWatch_(std::make_unique<FolderWatch>(this))
{
    model_ = new FileRows(this);
    AssociateModel(model_);
    model_->DecRef();  // the table holds it now

    // The two columns, which sort on a header click by this list's rules
    // (not the toolkit's): neither is marked sortable, and the click comes here.
    AppendTextColumn(_("File"), 0, wxDATAVIEW_CELL_INERT, kFileColumnWidth, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    AppendTextColumn(_("Key"), 1, wxDATAVIEW_CELL_INERT, kKeyColumnWidth, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);

    // A screen reader names the table after its label.
    if (GtkWidget* tree = GtkGetTreeView())
        atk_object_set_name(gtk_widget_get_accessible(tree), _("File List").utf8_str());

    // Both headers take clicks (and the keyboard: a header is a button)
    // from the start; the header shows the order from the start: by name,
    // descending.
    for (unsigned int c = 0; c < GetColumnCount(); ++c)
        gtk_tree_view_column_set_clickable(NativeColumn(GetColumn(c)), TRUE);
    ShowSortArrows();
}

void ferList::ShowSortArrows()
{
    // (The toolkit takes the arrows away whenever the table is told of all
    // its rows anew.)
    for (unsigned int c = 0; c < GetColumnCount(); ++c)
        ShowSortArrow(GetColumn(c), static_cast<int>(c) == sort_.sortColumn, sort_.sortAscending);
}

void ferList::ResetRows()
{
    model_->Reset(static_cast<unsigned int>(rows_.size()));
    ShowSortArrows();
}

ferList::~ferList()
{
    commands_ = nullptr;
    folderWatch_.reset();
    // The table may still ask for texts while it goes: it finds no rows.
    model_->Detach();
    model_->Reset(0);
    rows_.clear();
}

const wxString& ferList::VaultDir() const
{
    return session_.Dir();
}

wxDataViewItem ferList::ItemOf(long row) const
{
    if (row < 0 || row >= RowCount())
        return wxDataViewItem();
    return model_->GetItem(static_cast<unsigned int>(row));
}

long ferList::RowOf(const wxDataViewItem& item) const
{
    if (!item.IsOk())
        return -1;
    const long row = static_cast<long>(model_->GetRow(item));
    return row < RowCount() ? row : -1;
}

namespace {

// A listed text as the rows hold it.  Most names are ASCII: those are
// widened straight into the string's own buffer.
wxString FromUtf8(const std::string& text)
{
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return wxString::FromUTF8(text.data(), text.size());
    wxString wide;
    {
        wxStringBufferLength buffer(wide, text.size());
        std::copy(text.begin(), text.end(), static_cast<wxChar*>(buffer));
        buffer.SetLength(text.size());
    }
    return wide;
}

// The names of a large listing, converted on a few threads at once: each
// converts a run of them in turn.
void NamesOf(const fx::FileListing& files, std::vector<wxString>* names)
{
    names->resize(files.size());
    constexpr size_t kRun = 4096;
    std::atomic<size_t> next{0};
    const auto convert = [&] {
        for (size_t from; (from = next.fetch_add(kRun)) < files.size();)
            for (size_t i = from; i < std::min(files.size(), from + kRun); ++i)
                (*names)[i] = FromUtf8(files[i].name);
    };
    // One helper per processor but this one's, one per run, at most three.
    const size_t wanted = std::min<size_t>({3, files.size() / kRun, std::max(1u, fx::Processors()) - 1});
    std::vector<std::thread> helpers;
    for (size_t h = 0; h < wanted; ++h) {
        try {
            helpers.emplace_back(convert);
        } catch (const std::system_error&) {
            break;  // the rest on the threads there are
        }
    }
    convert();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

void ferList::AppendRow(wxString fileName, wxString keyName, wxString conflictOf)
{
    TakeRow(fileName, keyName, conflictOf);
    model_->RowAppended();
}

void ferList::AppendRow(const fx::ListedFile& file)
{
    TakeRow(file);
    model_->RowAppended();
}

void ferList::ShowListing(fx::FileListing& files)
{
    ClearRows();
    rows_.reserve(files.size());
    // The listing's UTF-8 becomes the rows' text here, once: first the
    // names, on a few threads (side by side in memory, as the sort below
    // reads them), then the records, which take the listing's memory again
    // as its records go.
    std::vector<wxString> names;
    NamesOf(files, &names);
    for (size_t i = 0; !files.empty(); files.pop_front(), ++i) {
        const fx::ListedFile& file = files.front();
        wxString key = KeyText(file.key);
        wxString conflictOf = file.conflictOf.empty() ? wxString() : FromUtf8(file.conflictOf);
        TakeRow(names[i], key, conflictOf);
    }
    // In the order the header's arrow shows, not the folder's.
    std::stable_sort(rows_.begin(), rows_.end(), RowOrder());
    rowOfValid_ = false;
    ResetRows();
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
}

const wxString& ferList::KeyText(const std::string& utf8)
{
    if (utf8 != lastKeyUtf8_) {
        lastKey_ = FromUtf8(utf8);
        lastKeyUtf8_ = utf8;
    }
    return lastKey_;
}

void ferList::TakeRow(const fx::ListedFile& file)
{
    // The listing's UTF-8 becomes the row's text here, once.
    wxString name = FromUtf8(file.name);
    wxString key = KeyText(file.key);
    wxString conflictOf = file.conflictOf.empty() ? wxString() : FromUtf8(file.conflictOf);
    TakeRow(name, key, conflictOf);
}

bool ferList::UpdateRow(long row, const fx::ListedFile& file)
{
    FileRecord* record = RecordAt(row);
    if (!record)
        return false;
    const wxString& key = KeyText(file.key);
    const wxString conflictOf = file.conflictOf.empty() ? wxString() : FromUtf8(file.conflictOf);
    if (record->keyName == key && record->conflictOf == conflictOf)
        return false;
    record->keyName = key;
    record->conflictOf = conflictOf;
    RefreshRow(row);
    return true;
}

void ferList::RefreshRow(long row)
{
    if (row >= 0 && row < RowCount())
        model_->RowChanged(static_cast<unsigned int>(row));
}

wxString ferList::CellText(long row, int column) const
{
    const FileRecord* record = RecordAt(row);
    if (!record)
        return wxString();
    if (column == 0)
        return record->fileName;
    // A conflict copy says so after its key (the Key column sorts by the key alone).
    return fx::KeyCellText(record->keyName, record->conflictOf);
}

void ferList::DeleteRow(long row)
{
    if (row < 0 || row >= RowCount())
        return;
    rows_.erase(rows_.begin() + row);
    rowOfValid_ = false;
    model_->RowDeleted(static_cast<unsigned int>(row));
}

void ferList::ClearRows()
{
    rows_.clear();
    rowOf_.clear();
    ResetRows();
    // The rows that follow (a whole vault, often) are found by name only
    // once something asks.
    rowOfValid_ = false;
}

std::vector<long> ferList::SelectedRows() const
{
    wxDataViewItemArray items;
    GetSelections(items);
    std::vector<long> rows;
    rows.reserve(items.size());
    for (const wxDataViewItem& item : items) {
        const long row = RowOf(item);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ferList::SelectRow(long row, bool select)
{
    const wxDataViewItem item = ItemOf(row);
    if (!item.IsOk())
        return;
    if (select)
        Select(item);
    else
        Unselect(item);
}

long ferList::CurrentRow() const
{
    return RowOf(GetCurrentItem());
}

void ferList::SetCurrentRow(long row)
{
    const wxDataViewItem item = ItemOf(row);
    if (item.IsOk())
        SetCurrentItem(item);
}

wxRect ferList::RowRect(long row) const
{
    const wxDataViewItem item = ItemOf(row);
    return item.IsOk() ? GetItemRect(item) : wxRect();
}

int ferList::RowHeight() const
{
    // A row is as high as its text cells plus the table's spacing between rows.
    GtkWidget* tree = const_cast<ferList*>(this)->GtkGetTreeView();
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_ref_sink(cell);
    g_object_set(cell, "text", "Xg", nullptr);
    gint minimum = 0, natural = 0;
    gtk_cell_renderer_get_preferred_height(cell, tree, &minimum, &natural);
    g_object_unref(cell);
    gint separator = 0;
    gtk_widget_style_get(tree, "vertical-separator", &separator, nullptr);
    return natural + separator;
}

int ferList::RowsInView() const
{
    GdkRectangle visible{};
    gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(const_cast<ferList*>(this)->GtkGetTreeView()), &visible);
    const int row = RowHeight();
    return row > 0 ? visible.height / row : 0;
}

int ferList::SortIndicatorColumn() const
{
    for (unsigned int c = 0; c < GetColumnCount(); ++c)
        if (gtk_tree_view_column_get_sort_indicator(NativeColumn(GetColumn(c))))
            return static_cast<int>(c);
    return -1;
}

bool ferList::SortIndicatorAscending() const
{
    const int column = SortIndicatorColumn();
    return column >= 0
           && gtk_tree_view_column_get_sort_order(NativeColumn(GetColumn(static_cast<unsigned int>(column))))
                  == GTK_SORT_ASCENDING;
}

void ferList::SortRows()
{
    const auto before = RowOrder();
    // The header shows the order the rows are in.
    ShowSortArrows();
    if (rows_.size() < 2)
        return;
    // A file added to sorted rows (the common case in a large vault) is
    // moved to its place, after the rows that sort equal to it, as the
    // stable sort would put it.  The table moves that one row, and every
    // selection stays with its file.
    if (std::is_sorted(rows_.begin(), rows_.end() - 1, before)) {
        const auto place = std::upper_bound(rows_.begin(), rows_.end() - 1, rows_.back(), before);
        if (place == rows_.end() - 1)
            return;  // already in its place
        const bool wasSelected = IsSelected(ItemOf(RowCount() - 1));
        const auto to = static_cast<unsigned int>(place - rows_.begin());
        std::rotate(place, rows_.end() - 1, rows_.end());
        model_->RowDeleted(static_cast<unsigned int>(rows_.size() - 1));
        model_->RowInserted(to);
        if (wasSelected)
            SelectRow(static_cast<long>(to));
        // Only the rows from there on moved.
        if (rowOfValid_)
            for (size_t row = to; row < rows_.size(); ++row)
                rowOf_[&rows_[row]->fileName] = static_cast<long>(row);
        return;
    }
    // Any other order: the table is told of all rows anew, which drops its
    // selection; the files selected before are selected again.
    // (A set: every row of a large vault may be selected.)
    std::unordered_set<const FileRecord*> selected;
    for (long row : SelectedRows())
        selected.insert(rows_[static_cast<size_t>(row)].get());
    const FileRecord* current = RecordAt(CurrentRow());
    std::stable_sort(rows_.begin(), rows_.end(), before);
    rowOfValid_ = false;
    ResetRows();
    if (selected.empty() && !current)
        return;
    for (size_t row = 0; row < rows_.size(); ++row) {
        const FileRecord* record = rows_[row].get();
        if (record == current)
            SetCurrentRow(static_cast<long>(row));
        if (selected.count(record) > 0)
            SelectRow(static_cast<long>(row));
    }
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

void ferList::OnColumnClick(wxDataViewEvent& event)
{
    // Handled here: the toolkit's own sorting stays out.
    SortByColumn(event.GetColumn());
}

void ferList::SortByColumn(int column)
{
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
