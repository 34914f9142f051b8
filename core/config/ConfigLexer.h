// SPDX-License-Identifier: Apache-2.0
// The lines of a configuration file, as the toolkit's wxFileConfig reads
// them, on UTF-8 bytes: where each line ends and what it is (blank, a
// comment, a group header, an entry with its name and value, escapes
// decoded, or a fault).  The reader (ConfigDocument) and the scan of a
// large file (ScanConfigText) both read through it; neither reads a line
// any other way.
//
// The lexer holds no copy of the bytes and allocates nothing per line: the
// texts it hands out are views of the bytes, or of its own buffers for a
// name or value whose escapes it decoded, valid until the next line is read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

namespace fx {

// The UTF-8 byte-order mark, which a reader drops at the start of a file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct ConfigFault {
    enum Kind {
        None,
        NotUtf8,     // bytes that are not UTF-8 (or code points above U+10FFFF, overlongs, surrogates)
        ZeroByte,    // a zero byte, where the toolkit stops reading
        Unparsable,  // neither a group, an entry nor a comment as the toolkit reads it
        Twice,       // a group or an entry (in any letter case) that appeared before
        OtherCase,   // a name the program reads, spelled in other letter case
    };
    Kind kind = None;
    int line = 0;  // 1-based
    bool any() const { return kind != None; }
};

struct ConfigLine {
    enum Kind {
        Blank,
        Comment,
        Header,  // "[name]": `name` with its escapes removed (a path, split by the reader)
        Entry,   // "name=value": `name` with its escapes removed, `value` as the toolkit reads it
        Fault,   // `fault` says which
    };
    enum End : unsigned char { None, Lf, CrLf };

    Kind kind = Blank;
    End end = Lf;                  // None: a last line without one
    std::string_view text;         // the line without its end
    std::string_view name;
    std::string_view value;
    // Fault: why.  A Header the toolkit reads with a warning (text after the
    // "]") is a Header with the fault Unparsable: the group it names is the
    // current one all the same.
    ConfigFault::Kind fault = ConfigFault::None;
    // A carriage return inside the line, not before its line feed: the
    // toolkit ends a line there, tools that read up to a line feed do not.
    // The line is a Fault (Unparsable); its parts are read by NextPart.
    bool split = false;
};

class ConfigLexer {
public:
    // The lines of `bytes`; a byte-order mark that begins them is skipped.
    // The bytes must outlive the lexer.
    explicit ConfigLexer(std::string_view bytes);

    // The next line; false after the last one.  Lines are numbered from 1.
    bool Next(ConfigLine* line);
    int Number() const { return number_; }

    // The parts of a split line (its `text`), one at a time, each read as
    // a line of its own (its `end` is None); `from` starts at 0 and is
    // moved past the part.  False when no part is left.
    bool NextPart(std::string_view text, size_t* from, ConfigLine* part);

    // Reads `piece` as one line: UTF-8 without a zero byte, a carriage
    // return or a line feed.
    void Classify(std::string_view piece, ConfigLine* line);

private:
    std::string_view bytes_;
    size_t at_ = 0;
    int number_ = 0;
    std::string name_;   // decoded names and values, reused from line to line
    std::string value_;
};

// The parts of a group path as the toolkit splits them: "." is left out
// (without ending the part), ".." goes up, empty parts are skipped.  `odd`
// is set for anything but plain non-empty parts.
std::vector<wxString> SplitGroupPath(const wxString& path, bool* odd);
// "/A/B" for {"A", "B"}; "" (the root) for none.
wxString JoinGroupPath(const std::vector<wxString>& parts);

// Reads `bytes` as the reader does but keeps nothing of them: each entry of
// the group at `path` ("" the root, "/A/B", letter case ignored) is handed
// to `visit` (its name as written and its value as the toolkit reads it, in
// UTF-8) in order of appearance.  An entry written twice (in any letter
// case) comes twice; the later value is the one the toolkit reads.  Lines
// with a fault are left out, as the reader leaves them out.
using ConfigEntryVisitor = std::function<void(const std::string& name, const std::string& value)>;
void ScanConfigText(std::string_view bytes, const wxString& path, const ConfigEntryVisitor& visit);

// The same for the group `path` and every group below it: each entry with
// the path of its group below `path` ("" for `path` itself, "Photos/2024"
// for [path/Photos/2024]; UTF-8, as the header spells it).
using ConfigTreeVisitor =
    std::function<void(const std::string& below, const std::string& name, const std::string& value)>;
void ScanConfigTree(std::string_view bytes, const wxString& path, const ConfigTreeVisitor& visit);

} // namespace fx
