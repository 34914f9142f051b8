// SPDX-License-Identifier: Apache-2.0
#include "core/vault/SyncConflicts.h"

#include <regex>
#include <string>

namespace fx {

namespace {

// Each pattern has the original's stem as group 1 and its extension (with
// the dot, possibly empty) as the last group.  `marker` is text every name
// the pattern matches holds: names without it are not tried (a vault of many
// files asks this of each name).
struct Pattern {
    const char* service;
    const char* marker;
    std::regex re;
};

const std::vector<Pattern>& Patterns()
{
    static const std::vector<Pattern> patterns = {
        {"Syncthing", ".sync-conflict-", std::regex(R"(^(.+)\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7}((?:\.[^.]*)?)$)")},
        {"Dropbox", "'s conflicted copy ", std::regex(R"(^(.+) \(.+'s conflicted copy \d{4}-\d{2}-\d{2}(?: \(\d+\))?\)((?:\.[^.]*)?)$)")},
        {"Nextcloud", " (conflicted copy ", std::regex(R"(^(.+) \(conflicted copy \d{4}-\d{2}-\d{2} \d{6}\)((?:\.[^.]*)?)$)")},
    };
    return patterns;
}

// OneDrive's computer names: capitals, digits and "-", at least one capital
// (so that "budget-2024.txt" is not taken for a copy of "budget.txt").
bool ComputerName(const std::string& s)
{
    if (s.empty() || s.front() == '-' || s.size() > 63)
        return false;
    bool letter = false;
    for (const char c : s) {
        if (c >= 'A' && c <= 'Z')
            letter = true;
        else if (!(c >= '0' && c <= '9') && c != '-')
            return false;
    }
    return letter;
}

} // namespace

std::vector<wxString> ConflictOriginals(const wxString& name)
{
    // Converted apart from the string: its own conversion would stay cached
    // in it, and a large vault's names would each hold a second copy.
    const wxCharBuffer utf8 = wxConvUTF8.cWC2MB(name.wc_str());
    return ConflictOriginals(std::string(utf8.data(), utf8.length()));
}

std::vector<wxString> ConflictOriginals(const std::string& text)
{
    std::vector<wxString> originals;
    std::smatch m;
    for (const Pattern& p : Patterns())
        if (text.find(p.marker) != std::string::npos && std::regex_match(text, m, p.re))
            originals.push_back(wxString::FromUTF8(m[1].str() + m[m.size() - 1].str()));

    if (!originals.empty())
        return originals;
    // OneDrive: "stem-COMPUTER.ext", read at every "-" of the stem, the
    // longest original first.
    const size_t dot = text.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? text : text.substr(0, dot);
    const std::string ext = stem.size() == text.size() ? std::string() : text.substr(dot);
    for (size_t dash = stem.rfind('-'); dash != std::string::npos && dash > 0; dash = stem.rfind('-', dash - 1)) {
        if (ComputerName(stem.substr(dash + 1)))
            originals.push_back(wxString::FromUTF8(stem.substr(0, dash) + ext));
        if (dash == 0)
            break;
    }
    return originals;
}

bool IsIndexConflictCopy(const wxString& name)
{
    // Every copy's name begins with its original's stem.
    if (!name.StartsWith("vault"))
        return false;
    for (const wxString& original : ConflictOriginals(name))
        if (original == "vault.conf")
            return true;
    return false;
}

} // namespace fx
