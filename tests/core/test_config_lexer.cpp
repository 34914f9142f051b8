// SPDX-License-Identifier: Apache-2.0
// The line lexer of the configuration files: lines in, what each is out.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/ConfigLexer.h"

namespace {

// One line as a short text: "H[name]" a header ("H![name]" one the toolkit
// warns about), "E[name][value]" an entry, "B" blank, "C" a comment,
// "F:zero" / "F:utf8" / "F:parse" a fault, "S{part|part}" a line split by a
// lone carriage return; " crlf" or " none" after it for those line ends.
std::string Describe(const fx::ConfigLine& line)
{
    std::string out;
    switch (line.kind) {
    case fx::ConfigLine::Blank: out = "B"; break;
    case fx::ConfigLine::Comment: out = "C"; break;
    case fx::ConfigLine::Header:
        // A header with text after it keeps the kind Header and carries its fault beside it, so
        // "[A] junk" gives "H![A]" and not an "F:" text.
        out = std::string(line.fault == fx::ConfigFault::None ? "H[" : "H![") + std::string(line.name) + "]";
        break;
    case fx::ConfigLine::Entry: out = "E[" + std::string(line.name) + "][" + std::string(line.value) + "]"; break;
    case fx::ConfigLine::Fault:
        // The last arm takes whatever fault is neither of the first two, so a kind of fault added
        // later would also read as "F:parse" until it gets an arm of its own.
        out = line.fault == fx::ConfigFault::ZeroByte  ? "F:zero"
              : line.fault == fx::ConfigFault::NotUtf8 ? "F:utf8"
                                                       : "F:parse";
        break;
    }
    return out;
}

// Runs the lexer to the end of `bytes` and turns each line into text at once. Names and values can
// be views into `bytes`, which the caller therefore has to keep alive for the whole call.
std::vector<std::string> Lex(const std::string& bytes)
{
    std::vector<std::string> lines;
    fx::ConfigLexer lexer(bytes);
    // Two objects are needed: `line.text` is still being read while NextPart fills `part`.
    fx::ConfigLine line, part;
    while (lexer.Next(&line)) {
        std::string text;
        // A split line is a fault as a whole, yet its parts can still be read one by one from its
        // text.
        if (line.split) {
            EXPECT_EQ(fx::ConfigLine::Fault, line.kind);
            EXPECT_EQ(fx::ConfigFault::Unparsable, line.fault);
            text = "S{";
            // NextPart moves `from` forward itself, which is why the loop has no step of its own.
            // Below, a text longer than the two characters of "S{" already holds a part, so the
            // bar goes before the second part and later ones.
            for (size_t from = 0; lexer.NextPart(line.text, &from, &part);)
                text += (text.size() > 2 ? "|" : "") + Describe(part);
            text += "}";
        } else {
            text = Describe(line);
        }
        // The line end belongs to the whole line, so a split line gets one suffix after its
        // closing brace. A plain line feed adds nothing.
        if (line.end == fx::ConfigLine::CrLf)
            text += " crlf";
        else if (line.end == fx::ConfigLine::None)
            text += " none";
        lines.push_back(text);
        // Number() counts lines from 1 and takes a split line as one: "x=1\ry=2\n[B]\n" gives 1
        // for the split line and 2 for the header.
        EXPECT_EQ(static_cast<int>(lines.size()), lexer.Number());
    }
    return lines;
}

} // namespace

TEST(ConfigLexer, ClassifiesEachLineAsTheToolkitReadsIt)
{
    using Lines = std::vector<std::string>;
    // The bytes are std::string because the zero-byte row needs an explicit length of 10; a plain
    // literal would end after "x=1". Literals such as "\xC3\xA9" "b" are cut in two because a hex
    // escape would otherwise take the following "b" as one more digit.
    const struct {
        const char* what;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a group and an entry", "[A]\nx=1\n", {"H[A]", "E[x][1]"}},
        {"nothing", "", {}},
        {"CRLF, and no end on the last line", "[A]\r\nx=1\r\ny=2", {"H[A] crlf", "E[x][1] crlf", "E[y][2] none"}},
        {"nothing after the last line end is no line", "x=1\n\n", {"E[x][1]", "B"}},
        {"a lone carriage return splits a line", "x=1\ry=2\n[B]\n", {"S{E[x][1]|E[y][2]}", "H[B]"}},
        {"a header in a split line", "x=1\r[B]\n", {"S{E[x][1]|H[B]}"}},
        {"a carriage return at the very end", "x=1\r", {"S{E[x][1]|B} none"}},
        {"two carriage returns before the line feed", "x=1\r\r\n", {"S{E[x][1]|B} crlf"}},
        {"the file's byte-order mark is skipped", "\xEF\xBB\xBFx=1\n", {"E[x][1]"}},
        {"a second mark begins the name", "\xEF\xBB\xBF\xEF\xBB\xBFy=2\n", {"E[\xEF\xBB\xBFy][2]"}},
        {"a mark on a later line is part of the name", "x=1\n\xEF\xBB\xBFy=2\n", {"E[x][1]", "E[\xEF\xBB\xBFy][2]"}},
        {"blanks and comments", "  \n\t; c\n # h\n", {"B", "C", "C"}},
        {"blanks around names and values", "  x   =   spaced value  \n", {"E[x][spaced value  ]"}},
        {"a header with blanks and a comment after it", "  [A]  ; c\n", {"H[A]"}},
        {"escaped names", "k\\ y=1\nq\\=r=2\n[A\\]b]\n", {"E[k y][1]", "E[q=r][2]", "H[A]b]"}},
        {"an escaped blank before the \"=\" is trimmed", "a\\ =1\n", {"E[a][1]"}},
        {"escaped values", "e=a\\tb\\nc\\\\d\\\"\n", {"E[e][a\tb\nc\\d\"]"}},
        {"an unknown escape goes with its backslash", "u=a\\qb\n", {"E[u][ab]"}},
        {"an escaped character of several bytes goes whole", "u=a\\\xC3\xA9" "b\n", {"E[u][ab]"}},
        {"a quoted value", "q=\"  lead\"\n", {"E[q][  lead]"}},
        {"an unterminated quote", "q=\"abc\n", {"E[q][abc]"}},
        {"a hash in a value", "h=#not a comment\n", {"E[h][#not a comment]"}},
        {"an empty value", "x=\n", {"E[x][]"}},
        {"UTF-8 names and values", "[Gr\xC3\xBC\xC3\x9F" "e]\n\xC3\xA9t\xC3\xA9=\xE2\x82\xAC\n",
         {"H[Gr\xC3\xBC\xC3\x9F" "e]", "E[\xC3\xA9t\xC3\xA9][\xE2\x82\xAC]"}},
        {"a zero byte", std::string("x=1\0y\nz=2\n", 10), {"F:zero", "E[z][2]"}},
        {"bytes that are not UTF-8", "x=\xC0\xAF\r\ny=p\xE4ss\n", {"F:utf8 crlf", "F:utf8"}},
        {"above U+10FFFF", "n=\xF4\x90\x80\x80\n", {"F:utf8"}},
        {"an unclosed group", "[B\n", {"F:parse"}},
        {"text after a group", "[A] junk\n", {"H![A]"}},
        {"no \"=\"", "just text\n", {"F:parse"}},
        {"an empty name", "=x\n  = x\n", {"F:parse", "F:parse"}},
        {"a locked entry", "!x=1\n", {"F:parse"}},
        {"a slash in a name", "a/b=1\n", {"F:parse"}},
        {"a trailing backslash", "x=ab\\\n", {"F:parse"}},
        {"a quote inside a quoted value", "x=\"a\"b\"\n", {"F:parse"}},
    };
    // The row's description is the only thing that tells which case failed, so each row needs one
    // of its own.
    for (const auto& c : cases)
        EXPECT_EQ(c.lines, Lex(c.bytes)) << c.what;
}

// Names and values without escapes are views of the bytes: a large file is
// read without a copy of every line.
TEST(ConfigLexer, PlainTextIsNotCopied)
{
    // The middle line has an escaped blank in its name; the lines around it have no escapes.
    const std::string bytes = "[FileManager]\nfile\\ 1.txt=Key\nplain.txt=Key\n";
    fx::ConfigLexer lexer(bytes);
    fx::ConfigLine line;
    // True when the whole view lies within the buffer of `bytes`, judged by addresses and not by
    // content: an equal text stored elsewhere fails.
    const auto inside = [&bytes](std::string_view text) {
        return text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size();
    };
    ASSERT_TRUE(lexer.Next(&line));
    EXPECT_TRUE(inside(line.name));
    ASSERT_TRUE(lexer.Next(&line));
    EXPECT_EQ("file 1.txt", line.name);
    // The name without its backslash does not occur in the bytes, so it has to be kept elsewhere.
    // The value on the same line has no escape and stays a view.
    EXPECT_FALSE(inside(line.name));
    EXPECT_TRUE(inside(line.value));
    ASSERT_TRUE(lexer.Next(&line));
    // One escaped name does not switch later lines to copies.
    EXPECT_TRUE(inside(line.name));
    EXPECT_TRUE(inside(line.value));
    EXPECT_FALSE(lexer.Next(&line));
}

// The scan hands over the entries of one group, in any letter case of its
// path and wherever its sections lie, and each entry as often as written.
TEST(ConfigLexer, ScanFindsEveryEntryOfOneGroup)
{
    // The group appears twice, in different letter case and with another group between, and a
    // subgroup follows it. The "bad line" must be passed over without ending the scan.
    const std::string bytes =
        "top=0\n[FileManager]\na=1\n[Other]\nb=2\n[filemanager]\nA=3\nc\\ d=\"4\"\n[FileManager/Sub]\ne=5\n"
        "bad line\n[FileManager\nf=6\n";
    const auto scan = [&bytes](const wxString& path) {
        std::vector<std::string> seen;
        fx::ScanConfigText(bytes, path, [&seen](const std::string& name, const std::string& value) {
            seen.push_back(name + "=" + value);
        });
        return seen;
    };
    // An unclosed header changes no group: f stays in the group before.
    EXPECT_EQ((std::vector<std::string>{"a=1", "A=3", "c d=4"}), scan("/FileManager"));
    // Subgroups are groups of their own: "e" is found here and is absent from the scan of the
    // parent group.
    EXPECT_EQ((std::vector<std::string>{"e=5", "f=6"}), scan("/FILEMANAGER/sub"));
    // The empty path stands for the entries before the first header.
    EXPECT_EQ((std::vector<std::string>{"top=0"}), scan(""));
    EXPECT_TRUE(scan("/Missing").empty());
}
