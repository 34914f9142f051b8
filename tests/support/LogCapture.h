// SPDX-License-Identifier: Apache-2.0
// Collects the toolkit's log messages so tests can check them.
#pragma once

#include <vector>

#include <wx/log.h>

class LogCapture : public wxLog {
public:
    struct Entry {
        wxLogLevel level;
        wxString text;
    };

    static void InstallGlobal();
    static LogCapture& Get();

    void Clear() { entries_.clear(); }
    const std::vector<Entry>& Entries() const { return entries_; }
    bool Contains(wxLogLevel level, const wxString& text) const;  // text is a substring
    bool ContainsText(const wxString& text) const;
    wxString Dump() const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    std::vector<Entry> entries_;
};
