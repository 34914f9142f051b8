// SPDX-License-Identifier: Apache-2.0
#include "core/config/ConfigDocument.h"

#include <algorithm>

#include <wx/crt.h>
#include <wx/translation.h>

namespace fx {

// One line of the file, without its line end: as read, a view of the
// document's copy of the file (most lines are never changed, and need no
// memory of their own), or a changed line's own bytes.
struct ConfigDocument::Line {
    enum Kind { Blank, Comment, Header, Entry, Bad };
    using End = ConfigLine::End;
    std::string_view read;
    std::string own;
    bool owned = false;
    std::string_view bytes() const { return owned ? std::string_view(own) : read; }
    void Set(std::string text)
    {
        own = std::move(text);
        owned = true;
    }
    End end = ConfigLine::Lf;  // None: a last line without one
    Kind kind = Blank;
    Group* group = nullptr;   // the group whose section holds the line
};

// Holds an iterator to its line. Lines are kept in a std::list because its iterators survive
// inserting and erasing other lines.
struct ConfigDocument::Item {
    std::string name;   // UTF-8
    std::string value;  // UTF-8, as the toolkit reads it
    std::list<Line>::iterator line;
};

// Groups point at each other with plain pointers; `groups_` owns them through unique_ptr, so their
// addresses hold while that vector grows. `header` and `last` may be used only while `hasHeader`
// and `hasLast` are true.
struct ConfigDocument::Group {
    wxString path;            // full path as first written; "" for the root
    wxString name;            // its last part
    std::wstring folded;
    Group* parent = nullptr;
    bool hasHeader = false;
    std::list<Line>::iterator header;
    bool hasLast = false;     // the line new entries go after
    std::list<Line>::iterator last;
    std::vector<Group*> subgroups;
    std::list<Item> items;    // in order of appearance; by name in the document's `items_`
    ConfigFault fault;

    // Keeps the first fault, so a group reports the earliest line that went wrong in it.
    void Mark(const ConfigFault& f)
    {
        if (!fault.any())
            fault = f;
    }
};

namespace {

std::wstring Folded(const wxString& name)
{
    return name.Lower().ToStdWstring();
}

// The casts matter where char is signed: a byte such as 0xC3 would be negative there and pass as
// ASCII.
bool Ascii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Conversions between the toolkit's strings and UTF-8; ASCII, by far the
// most common, the short way.
std::string Utf8(const wxString& s)
{
    std::string out;
    out.reserve(s.length());
    for (const wxUniChar c : s) {
        // The first character outside ASCII drops what was copied so far and converts the whole
        // string at once.
        if (c.GetValue() >= 0x80) {
            const wxScopedCharBuffer b = s.utf8_str();
            return std::string(b.data(), b.length());
        }
        out += static_cast<char>(c.GetValue());
    }
    return out;
}

// Bytes that are not strict UTF-8 (never a name or value of a document,
// whose lines are checked) read empty.
wxString FromUtf8(const std::string& s)
{
    if (!Ascii(s))
        return FromStrictUtf8(s.data(), s.size());
    return wxString(std::wstring(s.begin(), s.end()));
}

// The key of an entry in the document's map: its group and its folded name.
ConfigDocument::ItemName ItemKey(const void* group, std::string folded)
{
    // The group's address is part of the key, so "name" in two groups makes two entries. It also
    // means that renaming a group leaves its entries' keys valid.
    return ConfigDocument::ItemName{group, std::move(folded)};
}

// An entry name as the toolkit compares it: without regard to letter case.
std::string FoldedName(const std::string& name)
{
    if (!Ascii(name))
        return Utf8(FromUtf8(name).Lower());
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A blank as the toolkit tests it when it writes a value.
bool Space(wxUniChar c)
{
    return wxIsspace(c) != 0;
}

} // namespace

namespace {

// What a fault makes of a file ("is not valid UTF-8") and of one line ("not valid UTF-8"),
// marked for translation and translated where they are used.
struct FaultWords {
    const char* file;
    const char* line;
};

FaultWords WordsOf(ConfigFault::Kind kind)
{
    switch (kind) {
    case ConfigFault::None: break;
    // TRANSLATORS: the first of each pair says what a configuration file
    // does wrong, after the file's name; the second names the fault of one
    // line, after "line 3: ".
    case ConfigFault::NotUtf8: return {wxTRANSLATE("is not valid UTF-8"), wxTRANSLATE("not valid UTF-8")};
    case ConfigFault::ZeroByte: return {wxTRANSLATE("holds a zero byte"), wxTRANSLATE("a zero byte")};
    case ConfigFault::Unparsable:
        return {wxTRANSLATE("holds a line that is neither a group, an entry nor a comment"),
                wxTRANSLATE("neither a group, an entry nor a comment")};
    case ConfigFault::Twice:
        return {wxTRANSLATE("holds a group or an entry twice"), wxTRANSLATE("a group or an entry seen before")};
    case ConfigFault::OtherCase:
        return {wxTRANSLATE("spells a name the program reads in other letter case"),
                wxTRANSLATE("a name in other letter case")};
    }
    return {"", ""};
}

} // namespace

wxString FaultText(const ConfigFault& fault)
{
    if (!fault.any())
        return wxString();
    // TRANSLATORS: %1$s is what the file does wrong, %2$d the line's number.
    return wxString::Format(_("%s (line %d)"), wxGetTranslation(WordsOf(fault.kind).file), fault.line);
}

wxString FaultLineText(const ConfigFault& fault)
{
    if (!fault.any())
        return wxString();
    // TRANSLATORS: %1$d is the line's number, %2$s its fault.
    return wxString::Format(_("line %d: %s"), fault.line, wxGetTranslation(WordsOf(fault.kind).line));
}

wxString EscapedName(const wxString& name)
{
    // "/" stays bare because group paths go through here whole and need their separators.
    // Characters that would change how a line is read, such as "=", "]", "#" and ";", are not in
    // the list and get a backslash: "a=b" becomes `a\=b`.
    static const wxString kSafe = "@_/-!.*%()";
    wxString out;
    out.reserve(name.length() + 4);
    for (const wxUniChar c : name) {
        if (!wxIsalnum(c) && kSafe.Find(c) == wxNOT_FOUND)
            out += '\\';
        out += c;
    }
    return out;
}

wxString EscapedValue(const wxString& value)
{
    if (value.empty())
        return value;
    // Reading skips blanks after the "=" and takes a leading quote as an opening one, so such
    // values must be quoted to come back unchanged. A blank followed by a"b is written as `"
    // a\"b"`; a value like a"b needs no quoting and keeps its quote bare.
    const bool quote = Space(value[0]) || value[0] == '"';
    wxString out;
    out.reserve(value.length() + 2);
    if (quote)
        out += '"';
    for (const wxUniChar c : value) {
        switch (c.GetValue()) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"':
            if (quote) {
                out += "\\\"";
                break;
            }
            out += c;
            break;
        default: out += c; break;
        }
    }
    if (quote)
        out += '"';
    return out;
}

ConfigDocument::ConfigDocument()
{
    Clear();
}

ConfigDocument::~ConfigDocument() = default;

// Brings back the state of an empty document: no lines and one group, the root, under the empty
// path. Other methods count on groups_[0] being the root.
void ConfigDocument::Clear()
{
    // Would otherwise point at a group freed below, and the next Write could use it.
    lastGroup_ = nullptr;
    changed_ = false;
    items_.clear();
    // The lines go before `source_`, which they are views of.
    lines_.clear();
    groups_.clear();
    byPath_.clear();
    source_.clear();
    fault_ = ConfigFault();
    auto root = std::make_unique<Group>();
    byPath_[std::wstring()] = root.get();
    groups_.push_back(std::move(root));
}

// Looks the path up without regard to letter case. It must start with a slash, except for the
// root, which is "" and not "/".
ConfigDocument::Group* ConfigDocument::Find(const wxString& path) const
{
    const auto it = byPath_.find(Folded(path));
    return it == byPath_.end() ? nullptr : it->second;
}

// Creates missing parents by calling itself with the path cut at its last slash: "/A/B" asks for
// "/A", which asks for "", the root that is always there and ends the recursion. Groups made this
// way have no header line yet.
ConfigDocument::Group* ConfigDocument::Make(const wxString& path)
{
    if (Group* g = Find(path))
        return g;
    const int slash = path.Find('/', true);
    Group* parent = Make(slash <= 0 ? wxString() : path.Left(slash));
    auto g = std::make_unique<Group>();
    // Built on the parent's stored path, so the first spelling of a parent wins: with "/work"
    // known, "/Work/Sub" is stored as "/work/Sub".
    g->path = parent->path + L"/" + path.Mid(slash + 1);
    g->name = path.Mid(slash + 1);
    g->folded = Folded(g->path);
    g->parent = parent;
    Group* raw = g.get();
    parent->subgroups.push_back(raw);
    byPath_[raw->folded] = raw;
    groups_.push_back(std::move(g));
    return raw;
}

void ConfigDocument::ScanEntries(const std::string& bytes, SpellingRule, const wxString& path,
                                 const EntryVisitor& visit)
{
    ScanConfigText(bytes, path, visit);
}

void ConfigDocument::Parse(const std::string& input, SpellingRule spelling)
{
    Clear();
    // The lines are views of this copy.
    source_ = input;
    // One table slot per line at most: the tables never grow while reading
    // (but for a file whose lines a lone carriage return splits).
    const size_t lineCount = static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    items_.reserve(lineCount);
    byPath_.reserve(lineCount);
    int number = 0;
    const auto fail = [&](ConfigFault::Kind kind, Group* in) {
        ConfigFault f;
        f.kind = kind;
        f.line = number;
        if (!fault_.any())
            fault_ = f;
        in->Mark(f);
    };
    const auto spelled = [&](const wxString& group, const wxString& name, bool isGroup) {
        if (!spelling)
            return true;
        const wxString proper = spelling(group, name, isGroup);
        return proper.empty() || proper == name;
    };
    Group* current = groups_[0].get();
    const auto addEntry = [&](std::list<Line>::iterator at, std::string name, std::string value) {
        // One look-up: the entry's slot is taken, or found taken.
        const auto slot = items_.emplace(ItemKey(current, FoldedName(name)), std::list<Item>::iterator());
        if (!slot.second) {
            // The toolkit keeps the later value.
            slot.first->second->value = std::move(value);
            slot.first->second->line = at;
            fail(ConfigFault::Twice, current);
            return;
        }
        if (spelling && !spelled(current->path, FromUtf8(name), false))
            fail(ConfigFault::OtherCase, current);
        at->kind = Line::Entry;
        current->items.push_back({std::move(name), std::move(value), at});
        slot.first->second = std::prev(current->items.end());
        current->hasLast = true;
        current->last = at;
    };

    // What the lexer made of a line (or of a part of one), in the document;
    // `at` is the line it was read from.  A byte-order mark that begins a
    // line (but the file's own, which the lexer skips) is part of what
    // follows, as for the toolkit: a name that begins with U+FEFF.  A file
    // whose first line begins with one is stored with a mark in front (see
    // FileBytes), so no reader drops it.
    const auto take = [&](std::list<Line>::iterator at, const ConfigLine& read) {
        Line& l = *at;
        switch (read.kind) {
        case ConfigLine::Blank: l.kind = Line::Blank; return;
        case ConfigLine::Comment: l.kind = Line::Comment; return;
        case ConfigLine::Fault: fail(read.fault, current); return;
        case ConfigLine::Entry: addEntry(at, std::string(read.name), std::string(read.value)); return;
        case ConfigLine::Header: break;
        }
        const wxString name = wxString::FromUTF8(read.name.data(), read.name.size());
        bool odd = false;
        const std::vector<wxString> parts = SplitGroupPath(L"/" + name, &odd);
        if (parts.empty())
            odd = true;  // the root
        const wxString path = JoinGroupPath(parts);
        const bool existed = Find(path) != nullptr;
        Group* g = Make(path);
        l.group = g;
        current = g;
        if (read.fault != ConfigFault::None || odd) {
            fail(ConfigFault::Unparsable, g);
            return;
        }
        if (existed && g->hasHeader) {
            fail(ConfigFault::Twice, g);
            return;
        }
        // Every part of the path as the program spells it.
        wxString parent;
        bool proper = true;
        for (size_t i = 0; i < parts.size() && proper; ++i) {
            proper = spelled(parent, parts[i], true);
            parent += "/" + parts[i];
        }
        // The group's own spelling is the first one written.
        proper = proper && g->path == path;
        if (!proper) {
            fail(ConfigFault::OtherCase, g);
            return;
        }
        l.kind = Line::Header;
        g->hasHeader = true;
        g->header = at;
        g->hasLast = true;
        g->last = at;
    };

    ConfigLexer lexer(source_);
    ConfigLine read, part;
    while (lexer.Next(&read)) {
        number = lexer.Number();
        Line line;
        line.read = read.text;
        line.end = read.end;
        line.group = current;
        line.kind = Line::Bad;
        const std::list<Line>::iterator at = lines_.insert(lines_.end(), std::move(line));
        if (!read.split) {
            take(at, read);
            continue;
        }
        // A carriage return without a line feed: the parts are read as the
        // toolkit reads them, so that what follows is in the group the
        // toolkit puts it in, and every group the line touches is marked:
        // the section it is in and each group a part of it goes to.
        Group* const section = current;
        fail(ConfigFault::Unparsable, section);
        for (size_t from = 0; lexer.NextPart(read.text, &from, &part);) {
            take(at, part);
            fail(ConfigFault::Unparsable, current);
        }
        at->kind = Line::Bad;
        at->group = section;
    }
}

bool ConfigDocument::HasGroup(const wxString& path) const
{
    return Find(path) != nullptr;
}

// Gives the names of the direct subgroups only, not their paths; a path that does not exist gives
// an empty list.
std::vector<wxString> ConfigDocument::Subgroups(const wxString& path) const
{
    std::vector<wxString> names;
    if (const Group* g = Find(path))
        for (const Group* s : g->subgroups)
            names.push_back(s->name);
    return names;
}

std::vector<wxString> ConfigDocument::Entries(const wxString& path) const
{
    std::vector<wxString> names;
    if (const Group* g = Find(path))
        for (const Item& item : g->items)
            names.push_back(FromUtf8(item.name));
    return names;
}

size_t ConfigDocument::EntryCount(const wxString& path) const
{
    const Group* g = Find(path);
    return g ? g->items.size() : 0;
}

// Group and entry are found in any letter case. On false, `value` is left as it was.
bool ConfigDocument::Read(const wxString& group, const wxString& entry, wxString* value) const
{
    const Group* g = Find(group);
    if (!g)
        return false;
    const auto it = items_.find(ItemKey(g, FoldedName(Utf8(entry))));
    if (it == items_.end())
        return false;
    *value = FromUtf8(it->second->value);
    return true;
}

std::vector<std::pair<wxString, wxString>> ConfigDocument::Items(const wxString& path) const
{
    std::vector<std::pair<wxString, wxString>> items;
    if (const Group* g = Find(path)) {
        items.reserve(g->items.size());
        for (const Item& item : g->items)
            items.emplace_back(FromUtf8(item.name), FromUtf8(item.value));
    }
    return items;
}

std::string FoldedEntryName(const wxString& name)
{
    return FoldedName(Utf8(name));
}

std::string FoldedEntryName(const std::string& utf8)
{
    return FoldedName(utf8);
}

// Covers the group alone, not its subgroups. A missing group gives no fault, so existence must be
// asked with HasGroup.
ConfigFault ConfigDocument::GroupFault(const wxString& path) const
{
    const Group* g = Find(path);
    return g ? g->fault : ConfigFault();
}

bool ConfigDocument::Write(const wxString& group, const wxString& entry, const wxString& value)
{
    if (!Faithful() || entry.empty() || entry[0] == '!' || entry.Find('/') != wxNOT_FOUND)
        return false;
    // Changes come in runs on one group: the last one is kept at hand.
    Group* g = lastGroup_ && group == lastPath_ ? lastGroup_ : Find(group);
    if (!g) {
        bool odd = false;
        const std::vector<wxString> parts = SplitGroupPath(group, &odd);
        if (odd || JoinGroupPath(parts).Lower() != group.Lower())
            return false;
        g = Make(group);
    }
    lastPath_ = group;
    lastGroup_ = g;
    const ItemName key = ItemKey(g, FoldedName(Utf8(entry)));
    const std::string utf8Value = Utf8(value);
    const auto found = items_.find(key);
    if (found != items_.end()) {
        Item& item = *found->second;
        if (item.value == utf8Value)
            return true;
        item.value = utf8Value;
        item.line->Set(Utf8(EscapedName(FromUtf8(item.name)) + L"=" + EscapedValue(value)));
        changed_ = true;
        return true;
    }
    Line line;
    line.kind = Line::Entry;
    line.group = g;
    line.end = ConfigLine::Lf;
    line.Set(Utf8(EscapedName(entry) + L"=" + EscapedValue(value)));
    std::list<Line>::iterator at;
    if (g->hasLast) {
        at = lines_.insert(std::next(g->last), std::move(line));
    } else if (!g->parent) {
        // The root's first entry goes before everything else.
        at = lines_.insert(lines_.begin(), std::move(line));
    } else {
        Line header;
        header.kind = Line::Header;
        header.group = g;
        header.end = ConfigLine::Lf;
        header.Set(Utf8(L"[" + EscapedName(g->path.Mid(1)) + L"]"));
        g->header = lines_.insert(lines_.end(), std::move(header));
        g->hasHeader = true;
        at = lines_.insert(lines_.end(), std::move(line));
    }
    g->items.push_back({Utf8(entry), utf8Value, at});
    items_.emplace(key, std::prev(g->items.end()));
    g->hasLast = true;
    g->last = at;
    changed_ = true;
    return true;
}

namespace {

// "/General/sizeX" as its group ("/General") and entry ("sizeX").
void SplitKey(const wxString& key, wxString* group, wxString* entry)
{
    const int slash = key.Find('/', true);
    *group = slash <= 0 ? wxString() : key.Left(slash);
    *entry = slash == wxNOT_FOUND ? key : key.Mid(slash + 1);
}

} // namespace

bool ConfigDocument::ReadKey(const wxString& key, wxString* value) const
{
    wxString group, entry;
    SplitKey(key, &group, &entry);
    return Read(group, entry, value);
}

long ConfigDocument::ReadLong(const wxString& key, long def) const
{
    wxString text;
    long value = 0;
    if (!ReadKey(key, &text) || !text.Trim(true).ToLong(&value))
        return def;
    return value;
}

bool ConfigDocument::WriteKey(const wxString& key, const wxString& value)
{
    wxString group, entry;
    SplitKey(key, &group, &entry);
    return Write(group, entry, value);
}

bool ConfigDocument::WriteLong(const wxString& key, long value)
{
    return WriteKey(key, wxString::Format("%ld", value));
}

bool ConfigDocument::DeleteEntry(const wxString& group, const wxString& entry)
{
    if (!Faithful())
        return false;
    Group* g = Find(group);
    if (!g)
        return false;
    const auto found = items_.find(ItemKey(g, FoldedName(Utf8(entry))));
    if (found == items_.end())
        return false;
    const std::list<Line>::iterator line = found->second->line;
    // `last` has to move before the line is erased, or it would be left pointing at a freed line.
    if (g->last == line) {
        // The line new entries go after is now the entry before, or the header.
        g->hasLast = false;
        for (auto it = line; it != lines_.begin();) {
            --it;
            // Comments and blank lines are passed over. The root has no header, so it may end up
            // without a `last`, and its next entry then goes to the top.
            if (it->group == g && (it->kind == Line::Entry || it->kind == Line::Header)) {
                g->hasLast = true;
                g->last = it;
                break;
            }
            if (it->kind == Line::Header)
                break;
        }
    }
    lines_.erase(line);
    // `found` is needed for this call, so its own slot in the table is erased last.
    g->items.erase(found->second);
    items_.erase(found);
    changed_ = true;
    return true;
}

// Removes the group with its subgroups and entries, but keeps comments and blank lines. The root
// cannot be deleted.
bool ConfigDocument::DeleteGroup(const wxString& path)
{
    if (!Faithful())
        return false;
    // The remembered group may be this one or one below it.
    lastGroup_ = nullptr;
    Group* g = Find(path);
    if (!g || !g->parent)
        return false;
    // Its subgroups first, then its own lines.
    while (!g->subgroups.empty())
        DeleteGroup(g->subgroups.back()->path);
    for (const Item& item : g->items) {
        lines_.erase(item.line);
        // The table is keyed by the group's address; an entry left in it would point at a freed
        // item.
        items_.erase(ItemKey(g, FoldedName(item.name)));
    }
    if (g->hasHeader) {
        // Comments it held stay; they now belong to the section before.
        for (auto it = std::next(g->header); it != lines_.end() && it->kind != Line::Header; ++it)
            if (it->group == g)
                it->group = nullptr;
        lines_.erase(g->header);
    }
    Group* parent = g->parent;
    // The group is unlinked from its parent and from the path table first, since both steps still
    // read it; erasing it from `groups_` frees it.
    parent->subgroups.erase(std::find(parent->subgroups.begin(), parent->subgroups.end(), g));
    byPath_.erase(g->folded);
    groups_.erase(std::find_if(groups_.begin(), groups_.end(),
                               [g](const std::unique_ptr<Group>& p) { return p.get() == g; }));
    changed_ = true;
    return true;
}

// `name` replaces the last part of the path only, so a group cannot be moved under another parent
// this way.
bool ConfigDocument::RenameGroup(const wxString& path, const wxString& name)
{
    if (!Faithful() || name.empty() || name.Find('/') != wxNOT_FOUND || name == "." || name == "..")
        return false;
    Group* g = Find(path);
    if (!g || !g->parent)
        return false;
    lastGroup_ = nullptr;
    const wxString to = g->parent->path + "/" + name;
    // Finding the group itself is allowed, which makes a change of letter case alone possible,
    // such as "work" to "Work".
    if (Find(to) && Find(to) != g)
        return false;
    // The group and every group below it get their new paths and headers.
    const size_t cut = g->path.length();
    std::vector<Group*> moved{g};
    // The list grows while it is walked, by index because growing may move its elements; this way
    // it reaches groups at every depth.
    for (size_t i = 0; i < moved.size(); ++i)
        for (Group* s : moved[i]->subgroups)
            moved.push_back(s);
    // All old keys go before the first new one is set. If only the letter case changes, the old
    // and new keys are equal, and erasing later would remove the new one.
    for (Group* m : moved)
        byPath_.erase(m->folded);
    g->name = name;
    for (Group* m : moved) {
        m->path = to + m->path.Mid(cut);
        m->folded = Folded(m->path);
        byPath_[m->folded] = m;
        if (m->hasHeader)
            m->header->Set(Utf8("[" + EscapedName(m->path.Mid(1)) + "]"));
    }
    changed_ = true;
    return true;
}

std::string ConfigDocument::Text() const
{
    size_t size = 0;
    for (const Line& l : lines_)
        size += l.bytes().size() + 2;
    std::string out;
    out.reserve(size);
    for (const Line& l : lines_) {
        out += l.bytes();
        out += l.end == ConfigLine::CrLf ? "\r\n" : "\n";
    }
    return out;
}

std::string TextToStore(std::string text)
{
    // A reader drops one mark at the start of a file: a text that begins
    // with one of its own keeps it only behind another.
    if (text.compare(0, 3, kByteOrderMark) == 0)
        text.insert(0, kByteOrderMark);
    return text;
}

std::string ConfigDocument::FileBytes() const
{
    return TextToStore(Text());
}

// Writes only what was understood: groups in the order they were made and their entries, without
// comments, blank lines or faulty lines. An entry given twice appears once, with its later value.
std::string ConfigDocument::CleanText() const
{
    std::string out;
    for (const auto& g : groups_) {
        // The root comes first in `groups_`, so its entries stand before any header, where they
        // are read back into the root.
        if (g->parent) {
            if (g->items.empty())
                continue;
            out += Utf8("[" + EscapedName(g->path.Mid(1)) + "]");
            out += '\n';
        }
        for (const Item& item : g->items) {
            out += Utf8(EscapedName(FromUtf8(item.name)) + "=" + EscapedValue(FromUtf8(item.value)));
            out += '\n';
        }
    }
    return out;
}

// Tests lines, not groups, as the root always exists. A file of one blank line is not empty.
bool ConfigDocument::Empty() const
{
    return lines_.empty();
}

} // namespace fx
