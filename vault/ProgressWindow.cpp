// STUB
#include "vault/ProgressWindow.h"

// Keeps the parent, title and message but displays nothing: Begin and End are empty, Update
// returns true and Scaled 0.
ProgressWindow::ProgressWindow(wxWindow* parent, const wxString& title, const wxString& message)
    : parent_(parent), title_(title), message_(message) {}
ProgressWindow::~ProgressWindow() = default;
void ProgressWindow::Begin(uint64_t) {}
bool ProgressWindow::Update(uint64_t) { return true; }
void ProgressWindow::End() {}
int ProgressWindow::Scaled(uint64_t) const { return 0; }
