// SPDX-License-Identifier: Apache-2.0
#include "core/config/ConfigLexer.h"

#include <wx/crt.h>

#include "core/io/Utf8.h"

namespace fx {

namespace {

bool AsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the UTF-8 sequence that `lead` begins (the bytes are valid).
size_t SequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Whether the character at `i` is a blank as the toolkit tests it (wxIsspace:
// for a character beyond ASCII, the system's classification); its length in
// bytes goes to `len`.
bool SpaceAt(std::string_view s, size_t i, size_t* len)
{
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    *len = SequenceLength(lead);
    if (lead < 0x80)
        return AsciiSpace(static_cast<char>(lead));
    static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t code = lead & kLeadBits[*len];
    for (size_t k = 1; k < *len && i + k < s.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return wxIsspace(wxUniChar(static_cast<wxUint32>(code))) != 0;
}

// `s` with the backslash of every escaped character removed (one at the
// end is dropped), as the toolkit reads names; a view of `s` when it holds
// none, else of `buffer`.
std::string_view Unescaped(std::string_view s, std::string* buffer)
{
    if (s.find('\\') == std::string_view::npos)
        return s;
    buffer->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && ++i == s.size())
            break;
        *buffer += s[i];
    }
    return *buffer;
}

// The toolkit's reading of a value: quotes around it dropped, \n \r \t \\ \"
// decoded, any other escaped character dropped with its backslash.  False
// where the toolkit warns (a trailing backslash, a quote inside a quoted
// value).
bool UnescapedValue(std::string_view s, std::string* buffer, std::string_view* value)
{
    if (s.find_first_of("\\\"") == std::string_view::npos) {
        *value = s;
        return true;
    }
    buffer->clear();
    const size_t n = s.size();
    size_t q = 0;
    const bool quoted = s[0] == '"';
    if (quoted)
        ++q;
    for (; q < n; ++q) {
        const char c = s[q];
        if (c == '\\') {
            if (++q == n)
                return false;
            switch (s[q]) {
            case 'n': *buffer += '\n'; break;
            case 'r': *buffer += '\r'; break;
            case 't': *buffer += '\t'; break;
            case '\\': *buffer += '\\'; break;
            case '"': *buffer += '"'; break;
            default:
                // Both characters go; the escaped one may take several bytes.
                q += SequenceLength(static_cast<unsigned char>(s[q])) - 1;
                break;
            }
        } else if (c != '"' || !quoted) {
            *buffer += c;
        } else if (q != n - 1) {
            return false;
        }
    }
    *value = *buffer;
    return true;
}

} // namespace

ConfigLexer::ConfigLexer(std::string_view bytes) : bytes_(bytes)
{
    if (bytes_.compare(0, 3, kByteOrderMark) == 0)
        at_ = 3;
}

bool ConfigLexer::Next(ConfigLine* line)
{
    if (at_ >= bytes_.size())
        return false;
    size_t stop = bytes_.find('\n', at_);
    const bool ended = stop != std::string_view::npos;
    if (!ended)
        stop = bytes_.size();
    ++number_;
    std::string_view text = bytes_.substr(at_, stop - at_);
    ConfigLine::End end = ended ? ConfigLine::Lf : ConfigLine::None;
    if (ended && !text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        end = ConfigLine::CrLf;
    }
    at_ = stop + 1;

    if (text.find('\0') != std::string_view::npos || !StrictUtf8(text.data(), text.size())) {
        *line = ConfigLine();
        line->kind = ConfigLine::Fault;
        line->fault = text.find('\0') != std::string_view::npos ? ConfigFault::ZeroByte : ConfigFault::NotUtf8;
        line->text = text;
    } else if (text.find('\r') != std::string_view::npos) {
        *line = ConfigLine();
        line->kind = ConfigLine::Fault;
        line->fault = ConfigFault::Unparsable;
        line->split = true;
        line->text = text;
    } else {
        Classify(text, line);
    }
    line->end = end;
    return true;
}

bool ConfigLexer::NextPart(std::string_view text, size_t* from, ConfigLine* part)
{
    if (*from > text.size())
        return false;
    const size_t cr = text.find('\r', *from);
    Classify(text.substr(*from, cr == std::string_view::npos ? std::string_view::npos : cr - *from), part);
    part->end = ConfigLine::None;
    *from = cr == std::string_view::npos ? text.size() + 1 : cr + 1;
    return true;
}

void ConfigLexer::Classify(std::string_view piece, ConfigLine* line)
{
    line->text = piece;
    line->name = std::string_view();
    line->value = std::string_view();
    line->fault = ConfigFault::None;
    line->split = false;
    line->end = ConfigLine::None;
    const auto fault = [line] {
        line->kind = ConfigLine::Fault;
        line->fault = ConfigFault::Unparsable;
        line->name = line->value = std::string_view();
    };

    const size_t n = piece.size();
    size_t p = 0, len = 0;
    while (p < n && SpaceAt(piece, p, &len))
        p += len;
    if (p == n) {
        line->kind = ConfigLine::Blank;
        return;
    }
    if (piece[p] == ';' || piece[p] == '#') {
        line->kind = ConfigLine::Comment;
        return;
    }

    // An escaped character is skipped by its first byte: the bytes after it
    // that belong to it are never "]", "=" or a backslash.
    if (piece[p] == '[') {
        size_t q = p + 1;
        bool closed = false;
        for (; q < n; ++q) {
            if (piece[q] == ']') {
                closed = true;
                break;
            }
            if (piece[q] == '\\' && ++q == n)
                break;
        }
        if (!closed) {
            // The toolkit skips the line: what follows stays in the group before.
            fault();
            return;
        }
        line->kind = ConfigLine::Header;
        line->name = Unescaped(piece.substr(p + 1, q - p - 1), &name_);
        // Text after the "]" but a comment: the toolkit reads the group
        // and warns.
        for (size_t r = q + 1; r < n; ++r) {
            if (piece[r] == '#' || piece[r] == ';')
                break;
            if (piece[r] != ' ' && piece[r] != '\t') {
                line->fault = ConfigFault::Unparsable;
                break;
            }
        }
        return;
    }

    // An entry: the name runs to the first "=" that is not escaped, less the
    // ASCII blanks before it.
    size_t q = p;
    while (q < n && piece[q] != '=') {
        if (piece[q] == '\\' && ++q == n)
            break;
        ++q;
    }
    size_t rawEnd = q;
    while (rawEnd > p && AsciiSpace(piece[rawEnd - 1]))
        --rawEnd;
    const std::string_view name = Unescaped(piece.substr(p, rawEnd - p), &name_);
    // No "=", no name (the toolkit asserts), a locked entry or one the
    // toolkit cannot address.
    if (q == n || name.empty() || name[0] == '!' || name.find('/') != std::string_view::npos) {
        fault();
        return;
    }
    ++q;
    while (q < n && SpaceAt(piece, q, &len))
        q += len;
    std::string_view value;
    if (!UnescapedValue(piece.substr(q), &value_, &value)) {
        fault();
        return;
    }
    line->kind = ConfigLine::Entry;
    line->name = name;
    line->value = value;
}

std::vector<wxString> SplitGroupPath(const wxString& path, bool* odd)
{
    std::vector<wxString> parts;
    wxString current;
    *odd = false;
    wxString::const_iterator pc = path.begin();
    bool first = true;
    for (;;) {
        if (pc == path.end() || *pc == '/') {
            if (current == ".") {
                *odd = true;
            } else if (current == "..") {
                *odd = true;
                if (!parts.empty())
                    parts.pop_back();
                current.clear();
            } else if (!current.empty()) {
                parts.push_back(current);
                current.clear();
            } else if (!first) {
                *odd = true;  // an empty part
            }
            first = false;
            if (pc == path.end())
                break;
        } else {
            current += *pc;
        }
        ++pc;
    }
    return parts;
}

wxString JoinGroupPath(const std::vector<wxString>& parts)
{
    wxString path;
    for (const wxString& p : parts) {
        path += L'/';
        path += p;
    }
    return path;
}

namespace {

// Every line of `bytes` the lexer reads, parts of split lines one by one.
template <typename Take>
void EachLine(std::string_view bytes, const Take& take)
{
    ConfigLexer lexer(bytes);
    ConfigLine line, part;
    while (lexer.Next(&line)) {
        if (!line.split) {
            take(line);
            continue;
        }
        for (size_t from = 0; lexer.NextPart(line.text, &from, &part);)
            take(part);
    }
}

// A header's group path, as the reader makes it ("/FileManager/Photos").
wxString HeaderGroup(const ConfigLine& line)
{
    bool odd = false;
    return JoinGroupPath(SplitGroupPath(L"/" + wxString::FromUTF8(line.name.data(), line.name.size()), &odd));
}

} // namespace

void ScanConfigTree(std::string_view bytes, const wxString& path, const ConfigTreeVisitor& visit)
{
    // Groups are compared by their full path in lower case, as the reader
    // finds them; the root is the group before the first header.
    const wxString wanted = path.Lower();
    bool inside = wanted.empty();
    std::string below, name, value;
    EachLine(bytes, [&](const ConfigLine& line) {
        if (line.kind == ConfigLine::Header) {
            const wxString group = HeaderGroup(line);
            const wxString lower = group.Lower();
            inside = lower == wanted;
            below.clear();
            if (!inside && lower.length() > wanted.length() + 1 && lower.StartsWith(wanted)
                && lower[wanted.length()] == L'/') {
                inside = true;
                below = group.Mid(wanted.length() + 1).utf8_string();
            }
        } else if (line.kind == ConfigLine::Entry && inside) {
            name.assign(line.name);
            value.assign(line.value);
            visit(below, name, value);
        }
    });
}

void ScanConfigText(std::string_view bytes, const wxString& path, const ConfigEntryVisitor& visit)
{
    // Groups are compared by their full path in lower case, as the reader
    // finds them; the root is the group before the first header.
    const std::wstring wanted = path.Lower().ToStdWstring();
    bool inside = wanted.empty();
    std::string name, value;  // reused: most names and values fit what they held before
    const auto take = [&](const ConfigLine& line) {
        if (line.kind == ConfigLine::Header) {
            inside = HeaderGroup(line).Lower().ToStdWstring() == wanted;
        } else if (line.kind == ConfigLine::Entry && inside) {
            name.assign(line.name);
            value.assign(line.value);
            visit(name, value);
        }
    };
    EachLine(bytes, take);
}

} // namespace fx
