// SPDX-License-Identifier: Apache-2.0
#include "support/LogCapture.h"

namespace {
// Stores log messages in memory, where tests search them by level and substring or print them all.
// InstallGlobal must run before Get, which dereferences this pointer without a check.
LogCapture* g_capture = nullptr;
}

void LogCapture::InstallGlobal()
{
    g_capture = new LogCapture;
    // SetActiveTarget hands back the previous target, which the caller has to delete.
    delete wxLog::SetActiveTarget(g_capture);  // the toolkit owns it from now on
    wxLog::SetLogLevel(wxLOG_Info);
    // Verbose messages need this switch as well as the Info level.
    wxLog::SetVerbose(true);
}

LogCapture& LogCapture::Get()
{
    return *g_capture;
}

bool LogCapture::Contains(wxLogLevel level, const wxString& text) const
{
    for (const Entry& e : entries_)
        if (e.level == level && e.text.Contains(text))
            return true;
    return false;
}

bool LogCapture::ContainsText(const wxString& text) const
{
    for (const Entry& e : entries_)
        if (e.text.Contains(text))
            return true;
    return false;
}

wxString LogCapture::Dump() const
{
    wxString all;
    for (const Entry& e : entries_)
        all << e.level << ": " << e.text << "\n";
    return all;
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    // The base class is not called, so messages are stored without being printed.
    entries_.push_back({level, msg});
}
