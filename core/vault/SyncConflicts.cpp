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
        {"Nextcloud", " (conflicted copy ", std::regex(R"(^(.+) \(conflicted copy \d{4}-\d{2}-\d{2} \d{6}\)((?:\.[^.]*)?)$)")},
    };
    return patterns;
}

bool Digits(const std::string& s, size_t at, size_t count)
{
    if (at + count > s.size())
        return false;
    for (size_t i = at; i < at + count; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Dropbox: "STEM (WHO's conflicted copy YYYY-MM-DD[ (N)])[.EXT]", where WHO
// (the user's or computer's name) may hold parentheses of its own, in pairs:
// the copy's mark opens at the " (" that pairs with them.  Empty when the
// name is not one.
std::string DropboxOriginal(const std::string& text)
{
    static const std::string kMarker = "'s conflicted copy ";
    const size_t marker = text.rfind(kMarker);
    if (marker == std::string::npos)
        return std::string();
    // After the marker: the date, an optional " (N)", ")" and the extension.
    size_t at = marker + kMarker.size();
    if (!(Digits(text, at, 4) && text[at + 4] == '-' && Digits(text, at + 5, 2) && text[at + 7] == '-'
          && Digits(text, at + 8, 2)))
        return std::string();
    at += 10;
    if (text.compare(at, 2, " (") == 0) {
        size_t end = at + 2;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == at + 2 || end >= text.size() || text[end] != ')')
            return std::string();
        at = end + 1;
    }
    if (at >= text.size() || text[at] != ')')
        return std::string();
    const std::string ext = text.substr(at + 1);
    if (!ext.empty() && (ext[0] != '.' || ext.find('.', 1) != std::string::npos))
        return std::string();
    // Before it: WHO, back to the " (" that pairs with the mark's ")".
    int depth = 0;
    for (size_t i = marker; i-- > 0;) {
        if (text[i] == ')') {
            ++depth;
        } else if (text[i] == '(') {
            if (depth > 0) {
                --depth;
                continue;
            }
            // WHO is not empty, the stem neither.
            if (i + 1 == marker || i < 2 || text[i - 1] != ' ')
                return std::string();
            return text.substr(0, i - 1) + ext;
        }
    }
    return std::string();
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
        if (text.find(p.marker) != std::string::npos && std::regex_match(text, m, p.re)) {
            originals.push_back(wxString::FromUTF8(m[1].str() + m[m.size() - 1].str()));
            return originals;
        }
    const std::string dropbox = DropboxOriginal(text);
    if (!dropbox.empty())
        originals.push_back(wxString::FromUTF8(dropbox));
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
