// STUB
#include "app/dropFrame.h"

// A handler that returns without Skip ends the event's processing here.
void dropFrame::OnTour(wxCommandEvent&) {}
void dropFrame::OnHomePage(wxCommandEvent&) {}
void dropFrame::OnAbout(wxCommandEvent&) {}
void dropFrame::OnFirstIdle(wxIdleEvent&) {}
void dropFrame::CheckForUpdate() {}
