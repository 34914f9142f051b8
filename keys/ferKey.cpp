// STUB
#include "keys/ferKey.h"

// Null until something assigns it, so test it before use.
ferKey* g_keyList = nullptr;

wxIMPLEMENT_DYNAMIC_CLASS(ferKey, wxListBox);
wxBEGIN_EVENT_TABLE(ferKey, wxListBox)
wxEND_EVENT_TABLE()

ferKey::ferKey(wxWindow* parent)
    : wxListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(250, 120), 0, nullptr, wxLB_SORT | wxLB_SINGLE, wxDefaultValidator, "listBox")
{
}
ferKey::~ferKey() = default;
void ferKey::LoadKeys() {}
// Empty when no row is selected.
wxString ferKey::SelectedName() const { return GetStringSelection(); }
void ferKey::CreateKey() {}
void ferKey::ExportKey() {}
bool ferKey::ImportKeys(const wxString&) { return false; }
void ferKey::EditKey(wxCommandEvent&) {}
// Skip passes the key on to wxListBox, so arrow keys still move the selection.
void ferKey::OnKeyChar(wxKeyEvent& e) { e.Skip(); }
