// SPDX-License-Identifier: Apache-2.0
// The configuration reader against the toolkit's own: the same groups,
// entries and values for every file it reads faithfully, a fault at the
// right line for every file the toolkit would take in more than one way or
// not at all, and changes the toolkit reads back as made, every other line
// kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "core/config/ConfigDocument.h"
#include "core/config/SharedConfig.h"
#include "tests/support/ConfigView.h"

namespace {

using configview::Collect;
using configview::ReaderView;
using configview::U8;
using configview::View;

// The toolkit's reading of `bytes` (valid UTF-8).  Files with faults make it
// warn or assert; both are kept out of the test's output.
View ToolkitView(const std::string& bytes)
{
    wxLogNull quiet;
    wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
    View view = configview::ToolkitReading(bytes);
    wxSetAssertHandler(previous);
    return view;
}

// A scan of `bytes` finds, in every group the full reading holds, the
// entries that reading holds: by folded name, the value read last.
void ExpectScanAgrees(const std::string& bytes, const fx::ConfigDocument& doc)
{
    for (const auto& group : ReaderView(doc)) {
        std::map<std::string, std::string> read, scanned;
        for (const auto& entry : group.second)
            read[fx::FoldedEntryName(entry.first)] = entry.second;
        fx::ConfigDocument::ScanEntries(bytes, fx::KeychainSpelling, wxString::FromUTF8(group.first.c_str()),
                                        [&scanned](const std::string& name, const std::string& value) {
                                            scanned[fx::FoldedEntryName(name)] = value;
                                        });
        EXPECT_EQ(read, scanned) << "group " << group.first;
    }
}

const std::string kKey = "[KeyManager/Key0]\ntype=1\nname=P\npassword=AF5Ce+gVj1EAtQl2YbSkj5hMWGyvPZKumcm7fsS3ddU=\n";

} // namespace

// Files the toolkit reads one way only: the reader sees exactly what it sees.
TEST(ConfigDocument, FaithfulFilesReadAsTheToolkitReadsThem)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a keychain", "[General]\nsizeX=640\n[KeyManager]\nnumKeys=1\n" + kKey},
        {"comments and blank lines", "; top\n\n# hash\n[A]\n  ; indented\nx=1\n\n\n[B]\ny = 2 \n"},
        {"line ends: CRLF and none at the end", "[A]\r\nx=1\r\ny=2"},
        {"a byte-order mark", "\xEF\xBB\xBF[A]\nx=1\n"},
        // A mark after the file's own is part of a name, for both.
        {"two byte-order marks (the second starts a name)", "\xEF\xBB\xBF\xEF\xBB\xBF\x0B=a\n[A]\nx=1\n"},
        {"two byte-order marks and an empty name after them", "\xEF\xBB\xBF\xEF\xBB\xBF=x\n"},
        {"a line that begins with a byte-order mark", "x=1\n\xEF\xBB\xBFy=2\n[A]\nz=3\n"},
        {"entries before any group", "top=1\n[A]\nx=2\n"},
        {"blanks around names and values", "  [A]  ; c\n  x   =   spaced value  \n"},
        {"escaped names", "[A\\]b]\nk\\ y=1\nq\\=r=2\n[C\\\\D]\nz=3\n"},
        {"quoted and escaped values", "[A]\nq=\"  lead\"\ne=a\\tb\\nc\\\\d\nu=\\q\nh=#not a comment\n"},
        {"unterminated quote", "[A]\nq=\"abc\n"},
        {"environment-like values", "[A]\nv=$HOME/${X}\n"},
        {"non-ASCII names and values", "[Gr\xC3\xBC\xC3\x9F" "e]\n\xC3\xA9t\xC3\xA9=\xE2\x82\xAC\n"},
        {"names differing from others only in case across groups", "[A]\nx=1\n[B]\nX=2\n"},
        {"subgroups", "[A/B/C]\nx=1\n[A]\ny=2\n"},
        {"empty value", "[A]\nx=\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::ConfigDocument doc;
        doc.Parse(c.bytes, fx::KeychainSpelling);
        EXPECT_TRUE(doc.Faithful()) << fx::FaultText(doc.Fault());
        EXPECT_EQ(ToolkitView(c.bytes), ReaderView(doc));
        // Read unchanged, the bytes stored are the file's (a byte-order mark
        // only where one is needed, with a last line end): read back the same.
        const std::string text = doc.FileBytes();
        EXPECT_EQ(ToolkitView(c.bytes), ToolkitView(text));
        ExpectScanAgrees(c.bytes, doc);
    }
}

// Files the toolkit would take in more than one way, or not at all: the
// first fault and its line.  The groups it does not touch read as the
// toolkit reads them.
TEST(ConfigDocument, FaultsAreFoundWhereTheToolkitWouldGuess)
{
    using F = fx::ConfigFault;
    const struct {
        const char* what;
        std::string bytes;
        F::Kind kind;
        int line;
    } cases[] = {
        {"above U+10FFFF (the toolkit reads an empty file)", "[General]\nn=\xF4\x90\x80\x80\n[KeyManager]\n" + kKey,
         F::NotUtf8, 2},
        {"Latin-1 password", "[KeyManager/Key0]\ntype=0\nname=P\npassword=p\xE4ssw\xF6rd\n", F::NotUtf8, 4},
        {"overlong form", "[A]\nx=\xC0\xAF\n", F::NotUtf8, 2},
        {"surrogate", "[A]\nx=\xED\xA0\x80\n", F::NotUtf8, 2},
        {"cut sequence at the end", "[A]\nx=\xE2\x82", F::NotUtf8, 2},
        {"zero byte (the toolkit stops there)", std::string("[A]\nx=1\0y\nz=2\n", 15), F::ZeroByte, 2},
        {"capital P (read as the password)", "[KeyManager/Key0]\ntype=0\nname=P\nPassword=secret\n", F::OtherCase, 4},
        {"group in other letter case", "[KeyManager/key0]\ntype=0\nname=P\npassword=a\n", F::OtherCase, 1},
        {"parent in other letter case", "[keymanager/Key0]\nname=P\n", F::OtherCase, 1},
        {"entry twice (the later wins)", "[KeyManager/Key0]\ntype=0\nname=P\npassword=a\npassword=b\n", F::Twice, 5},
        {"entry twice in other case", "[A]\nx=1\nX=2\n", F::Twice, 3},
        {"group twice (the toolkit asserts)", "[A]\nx=1\n[B]\ny=2\n[A]\nz=3\n", F::Twice, 5},
        {"same group in other case", "[A]\nx=1\n[a]\ny=2\n", F::Twice, 3},
        {"no \"=\"", "[A]\nx=1\njust text\n", F::Unparsable, 3},
        {"empty name (the toolkit asserts)", "[A]\n=x\n", F::Unparsable, 2},
        {"blank name", "[A]\n  = x\n", F::Unparsable, 2},
        {"locked entry", "[A]\n!x=1\n", F::Unparsable, 2},
        {"slash in a name", "[A]\na/b=1\n", F::Unparsable, 2},
        {"unclosed group", "[A]\nx=1\n[B\ny=2\n", F::Unparsable, 3},
        {"text after a group", "[A] junk\nx=1\n", F::Unparsable, 1},
        {"dots in a group path", "[a/../b]\nx=1\n", F::Unparsable, 1},
        {"empty group", "[]\nx=1\n", F::Unparsable, 1},
        {"double slash in a group path", "[a//b]\nx=1\n", F::Unparsable, 1},
        {"trailing backslash", "[A]\nx=ab\\\n", F::Unparsable, 2},
        {"quote inside a quoted value", "[A]\nx=\"a\"b\"\n", F::Unparsable, 2},
        {"carriage return inside a line", "[A]\nx=1\ry=2\n", F::Unparsable, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::ConfigDocument doc;
        doc.Parse(c.bytes, fx::KeychainSpelling);
        EXPECT_EQ(c.kind, doc.Fault().kind);
        EXPECT_EQ(c.line, doc.Fault().line);
        EXPECT_FALSE(doc.Write("/A", "new", "1")) << "a file with a fault is not changed";
        EXPECT_FALSE(fx::FaultText(doc.Fault()).empty());
        ExpectScanAgrees(c.bytes, doc);
        if (!fx::StrictUtf8(c.bytes.data(), c.bytes.size()) || c.bytes.find('\0') != std::string::npos)
            continue;  // the toolkit has no reading of these
        // Groups without a fault hold what the toolkit says they hold.
        const View toolkit = ToolkitView(c.bytes), reader = ReaderView(doc);
        for (const auto& group : reader) {
            if (doc.GroupFault(wxString::FromUTF8(group.first.c_str())).any())
                continue;
            const auto it = toolkit.find(group.first);
            ASSERT_NE(it, toolkit.end()) << group.first;
            EXPECT_EQ(it->second, group.second) << group.first;
        }
    }
}

// A carriage return without a line feed ends a line for the toolkit only:
// the file is not changed, but its parts are read as the toolkit reads
// them, so the whole file reads as the toolkit reads it; the line's section
// and every group a part of it goes to are marked, and no other.
TEST(ConfigDocument, ALoneCarriageReturnEndsALineAsInTheToolkit)
{
    const struct {
        const char* what;
        std::string bytes;
        int line;
        std::vector<const char*> marked, unmarked;
    } cases[] = {
        {"after a group header",
         "[General]\nsizeX=640\n[KeyManager]\rnumKeys=1\n" + kKey + "[VaultManager]\nnumVaults=0\n", 3,
         {"/General", "/KeyManager"}, {"", "/KeyManager/Key0", "/VaultManager"}},
        {"after an entry", "[A]\nx=1\ry=2\n[B]\nz=3\n", 2, {"/A"}, {"", "/B"}},
        {"inside a value (the rest is no entry)", "[A]\nx=\"a\rb\"\nw=2\n[B]\nz=3\n", 2, {"/A"}, {"/B"}},
        {"between two headers", "[A]\nx=1\r[B]\ry=2\r[C/D]\rz=3\n[E]\nv=4\n", 2, {"/A", "/B", "/C/D"},
         {"", "/C", "/E"}},
        {"twice, then a line feed", "[A]\nx=1\r\r\ny=2\n[B]\nz=3\n", 2, {"/A"}, {"/B"}},
        {"at the end of the file", "[B]\nz=3\n[A]\nx=1\r", 4, {"/A"}, {"/B"}},
        {"before a header in other letter case", "[General]\r[keymanager/Key0]\rname=P\n[A]\nx=1\n", 1,
         {"", "/General", "/keymanager/Key0"}, {"/A"}},
    };
    // Groups with entries, as what the program shows of a file.
    const auto filled = [](View view) {
        for (auto it = view.begin(); it != view.end();)
            it = it->second.empty() ? view.erase(it) : std::next(it);
        return view;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::ConfigDocument doc;
        doc.Parse(c.bytes, fx::KeychainSpelling);
        EXPECT_EQ(fx::ConfigFault::Unparsable, doc.Fault().kind);
        EXPECT_EQ(c.line, doc.Fault().line);
        EXPECT_FALSE(doc.Write("/A", "new", "1")) << "a file with a fault is not changed";
        const View toolkit = ToolkitView(c.bytes);
        EXPECT_EQ(toolkit, ReaderView(doc));
        // The program reads a file with a fault through its clean text.
        EXPECT_EQ(filled(toolkit), filled(ToolkitView(doc.CleanText())));
        for (const char* group : c.marked)
            EXPECT_TRUE(doc.GroupFault(group).any()) << group;
        for (const char* group : c.unmarked)
            EXPECT_FALSE(doc.GroupFault(group).any()) << group;
        ExpectScanAgrees(c.bytes, doc);
    }
}

// Changes: the toolkit reads the new text as the reader shows it, and every
// line the change does not concern is still there, byte for byte.
TEST(ConfigDocument, ChangesKeepEveryOtherLine)
{
    const std::string start =
        "; the keychain\n"
        "[General]\n"
        "sizeX=640\n"
        "unknown = kept  \n"
        "\n"
        "[KeyManager]\n"
        "numKeys=2\n"
        "[KeyManager/Key0]\n"
        "type=0\n"
        "# why this key\n"
        "name=A\n"
        "password=a\n"
        "extra=\"  kept\"\n"
        "[KeyManager/Key1]\n"
        "type=0\n"
        "name=B\n"
        "password=b\n"
        "[Foreign/Group]\r\n"
        "x=1\r\n";
    const struct {
        const char* what;
        std::function<void(fx::ConfigDocument&)> change;
        std::function<void(wxFileConfig&)> same;   // the same change through the toolkit
        std::vector<std::string> gone;             // lines that may go or change
    } cases[] = {
        {"a value changed",
         [](fx::ConfigDocument& d) { d.Write("/KeyManager/Key0", "password", "new\tpassword"); },
         [](wxFileConfig& c) { c.Write("/KeyManager/Key0/password", "new\tpassword"); }, {"password=a"}},
        {"an entry added to a group with comments",
         [](fx::ConfigDocument& d) { d.Write("/KeyManager/Key0", "more", " x"); },
         [](wxFileConfig& c) { c.Write("/KeyManager/Key0/more", " x"); }, {}},
        {"a new group", [](fx::ConfigDocument& d) { d.Write("/KeyManager/Key2", "name", "C"); },
         [](wxFileConfig& c) { c.Write("/KeyManager/Key2/name", "C"); }, {}},
        {"a group deleted", [](fx::ConfigDocument& d) { d.DeleteGroup("/KeyManager/Key0"); },
         [](wxFileConfig& c) { c.DeleteGroup("/KeyManager/Key0"); },
         {"[KeyManager/Key0]", "type=0", "name=A", "password=a", "extra=\"  kept\""}},
        {"a group renamed", [](fx::ConfigDocument& d) { d.RenameGroup("/KeyManager/Key1", "Key7"); },
         [](wxFileConfig& c) { c.SetPath("/KeyManager"); c.RenameGroup("Key1", "Key7"); c.SetPath("/"); },
         {"[KeyManager/Key1]"}},
        {"an entry deleted", [](fx::ConfigDocument& d) { d.DeleteEntry("/General", "UNKNOWN"); },
         [](wxFileConfig& c) { c.DeleteEntry("/General/unknown", false); }, {"unknown = kept  "}},
        {"an entry in the root", [](fx::ConfigDocument& d) { d.Write("", "top", "1"); },
         [](wxFileConfig& c) { c.Write("/top", "1"); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::ConfigDocument doc;
        doc.Parse(start, fx::KeychainSpelling);
        ASSERT_TRUE(doc.Faithful());
        c.change(doc);
        const std::string text = doc.Text();

        wxMemoryInputStream in(start.data(), start.size());
        wxFileConfig toolkit(in, wxConvUTF8);
        toolkit.SetExpandEnvVars(false);
        c.same(toolkit);
        View expected;
        Collect(toolkit, wxString(), &expected);
        EXPECT_EQ(expected, ToolkitView(text)) << text;
        EXPECT_EQ(expected, ReaderView(doc));

        // The old lines, in order, less those the change concerns.
        size_t at = 0, pos = 0;
        while (pos < start.size()) {
            const size_t end = start.find('\n', pos);
            const std::string line = start.substr(pos, end - pos + 1);
            pos = end + 1;
            const std::string bare = line.substr(0, line.find_first_of("\r\n"));
            if (std::find(c.gone.begin(), c.gone.end(), bare) != c.gone.end())
                continue;
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << "lost: " << line;
            if (found != std::string::npos)
                at = found + line.size();
        }
    }
}
