// SPDX-License-Identifier: Apache-2.0
// The keychain and key-file reader against the toolkit's own, on any bytes.
//
// For every input:
//  - a file the reader calls faithful reads exactly as the toolkit reads it
//    (every group, entry and value), and the toolkit neither warns nor
//    asserts on it;
//  - in a file with a fault, every group the fault does not touch holds
//    what the toolkit says it holds, and nothing can be changed;
//  - a change of a faithful file (a key record added, one removed, one
//    renumbered, a value set) is read back by the toolkit as the reader
//    shows it, and every comment of the file survives, in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "core/config/ConfigDocument.h"
#include "core/config/SharedConfig.h"
#include "tests/support/ConfigView.h"

namespace {

using configview::ReaderView;
using configview::U8;
using configview::View;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Counts what the toolkit logs at warning level or above.
class Counting : public wxLog {
public:
    int warnings = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
            ++warnings;
    }
};

int gAsserts = 0;
void CountAssert(const wxString&, int, const wxString&, const wxString&, const wxString&)
{
    ++gAsserts;
}

View ToolkitView(const std::string& bytes, int* warnings, int* asserts)
{
    Counting* log = new Counting;
    wxLog* previous = wxLog::SetActiveTarget(log);
    gAsserts = 0;
    const View view = configview::ToolkitReading(bytes);
    wxLog::SetActiveTarget(previous);
    *warnings = log->warnings;
    *asserts = gAsserts;
    delete log;
    return view;
}

std::vector<std::string> Comments(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && (line[first] == ';' || line[first] == '#'))
            lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    wxSetAssertHandler(CountAssert);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fx::ConfigDocument doc;
    doc.Parse(bytes, fx::KeychainSpelling);
    const View reader = ReaderView(doc);

    if (!doc.Faithful()) {
        Check(fx::FaultText(doc.Fault()).size() > 0, "a fault has a text");
        Check(!doc.Write("/KeyManager/Key9", "name", "x"), "a file with a fault is not changed");
        // The toolkit has no reading of bytes that are not UTF-8 or hold a zero.
        if (!fx::StrictUtf8(bytes.data(), bytes.size()) || bytes.find('\0') != std::string::npos)
            return 0;
        int warnings = 0, asserts = 0;
        const View toolkit = ToolkitView(bytes, &warnings, &asserts);
        for (const auto& group : reader) {
            if (doc.GroupFault(wxString::FromUTF8(group.first.c_str())).any())
                continue;
            const auto it = toolkit.find(group.first);
            Check(it != toolkit.end() && it->second == group.second, "an untouched group reads as the toolkit reads it");
        }
        return 0;
    }

    int warnings = 0, asserts = 0;
    Check(fx::StrictUtf8(bytes.data(), bytes.size()), "a faithful file is UTF-8");
    Check(ToolkitView(bytes, &warnings, &asserts) == reader, "a faithful file reads as the toolkit reads it");
    Check(warnings == 0 && asserts == 0, "the toolkit reads a faithful file without a warning");

    // One change of each kind the key store makes, chosen by the input.
    const unsigned pick = size ? data[size - 1] : 0;
    const std::vector<wxString> keys = doc.Subgroups("/KeyManager");
    if (!keys.empty() && (pick & 1))
        doc.DeleteGroup("/KeyManager/" + keys[pick % keys.size()]);
    if (!keys.empty() && (pick & 2))
        doc.RenameGroup("/KeyManager/" + keys[(pick / 4) % keys.size()], "Renumbered");
    if (pick & 4)
        doc.Write("/KeyManager", "numKeys", wxString::Format("%u", pick));
    doc.Write("/KeyManager/KeyNew", "password", wxString::FromUTF8("\" p\\w\t\xc3\xa4 "));
    doc.Write("/KeyManager/KeyNew", "name", "New");
    const std::string text = doc.FileBytes();  // what a save writes
    Check(fx::StrictUtf8(text.data(), text.size()), "a rewrite is UTF-8");
    Check(ToolkitView(text, &warnings, &asserts) == ReaderView(doc), "a rewrite reads back as made");
    Check(warnings == 0 && asserts == 0, "the toolkit reads a rewrite without a warning");
    fx::ConfigDocument again;
    again.Parse(text, fx::KeychainSpelling);
    Check(again.Faithful(), "a rewrite is faithful");
    // Every comment survives, in order.
    const std::vector<std::string> before = Comments(bytes);
    size_t at = 0;
    for (const std::string& line : before) {
        const size_t found = text.find(line, at);
        Check(found != std::string::npos, "a comment survives a rewrite");
        at = found + line.size();
    }
    return 0;
}
