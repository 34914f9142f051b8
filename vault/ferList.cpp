// STUB
#include "vault/ferList.h"

// Run-time creation by class name uses the private default constructor, which leaves keyList_
// null.
wxIMPLEMENT_DYNAMIC_CLASS(ferList, wxListCtrl);
wxBEGIN_EVENT_TABLE(ferList, wxListCtrl)
wxEND_EVENT_TABLE()

ferList::ferList(wxWindow* parent, ferKey* keyList)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxHSCROLL, wxDefaultValidator, "listCtrl"),
      keyList_(keyList) {}
// Destroying the list also destroys the index held in vaultIndex, which saves its pending changes
// then.
ferList::~ferList() = default;
void ferList::RegisterCrypto() {}
void ferList::AppendRow(const wxString&, const wxString&, const wxString&) {}
void ferList::ClearRows() {}
void ferList::SortRows() {}
int ferList::FindRow(const wxString&) const { return -1; }
// Callers must be ready for null here.
FileRecord* ferList::RecordAt(long) const { return nullptr; }
int wxCALLBACK ferList::CompareRows(wxIntPtr, wxIntPtr, wxIntPtr) { return 0; }
void ferList::OnColumnClick(wxListEvent&) {}
