// SPDX-License-Identifier: Apache-2.0
// The one reader of the configuration files the program shares with other
// processes and other computers (the keychain, key files, a vault's index).
//
// It reads a file exactly as the toolkit's wxFileConfig reads it: groups
// "[a/b]" and entries "name=value" with the toolkit's escapes, quotes,
// comments and blank space, and names matched without regard to letter
// case.  Unlike the toolkit it also says where a file holds something the
// toolkit would take in more than one way or not at all (a "fault"): bytes
// that are not UTF-8, a zero byte, a line that is neither a group, an entry
// nor a comment, a carriage return that is not followed by a line feed
// (the toolkit ends a line there, tools that read lines up to a line feed
// do not), an entry or a group twice, or a name the program reads spelled
// in other letter case.  A byte-order mark that begins the file is dropped
// (and not written back, as the toolkit does not); one that begins a line
// after it is part of a name, as for the toolkit, and a file whose first
// line begins with one is saved with a mark in front (FileBytes), which the
// next reader drops, reading the line as before.  A file with a fault is only read, never changed;
// the groups a fault touches are marked.  The parts of a line split by a
// lone carriage return are read as the toolkit reads them, each as a line.
//
// A faithful file (no fault) can be changed here: every line the change
// does not touch stays byte for byte, and the toolkit reads the result as
// the document shows it.  Reading and changing are linear in the file's size.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <wx/string.h>

#include "core/config/ConfigLexer.h"  // ConfigFault, the lines
#include "core/io/Utf8.h"  // StrictUtf8

namespace fx {

// "is not valid UTF-8 (line 3)": what the fault makes of the file, for a
// sentence that begins with the file.
wxString FaultText(const ConfigFault& fault);
// "line 3: not valid UTF-8": the fault on its own, for a list of records.
wxString FaultLineText(const ConfigFault& fault);

// For names the program reads: the spelling it uses for `name`, when `name`
// is one of them in any letter case, else an empty string.  `group` is the
// full path of the group that holds the entry or subgroup ("" for the root),
// `isGroup` tells a group name from an entry name.
using SpellingRule = wxString (*)(const wxString& group, const wxString& name, bool isGroup);

class ConfigDocument {
public:
    // Reading a document from several threads at once is safe; changing it is not.
    ConfigDocument();
    ~ConfigDocument();
    ConfigDocument(const ConfigDocument&) = delete;
    ConfigDocument& operator=(const ConfigDocument&) = delete;

    // Reads `bytes`; a leading byte-order mark is dropped.
    void Parse(const std::string& bytes, SpellingRule spelling = nullptr);

    // Reads `bytes` as Parse does but keeps nothing of them (ScanConfigText:
    // the entries of the group at `path`, in order of appearance, are handed
    // to `visit`).  For a large file that is only looked up.  Spelling is a
    // matter of faults, which a scan does not look for.
    using EntryVisitor = ConfigEntryVisitor;
    static void ScanEntries(const std::string& bytes, SpellingRule spelling, const wxString& path,
                            const EntryVisitor& visit);

    // The first fault of the file; kind None when the file is faithful.
    const ConfigFault& Fault() const { return fault_; }
    bool Faithful() const { return !fault_.any(); }

    // Groups are named by their full path: "" is the root, "/A/B" a group.
    // Paths and entry names match without regard to letter case, as in the
    // toolkit; names come back as first written in the file.
    bool HasGroup(const wxString& path) const;
    std::vector<wxString> Subgroups(const wxString& path) const;  // in order of appearance
    std::vector<wxString> Entries(const wxString& path) const;    // in order of appearance
    size_t EntryCount(const wxString& path) const;               // without making the list
    // The value as the toolkit reads it (no environment expansion).
    bool Read(const wxString& group, const wxString& entry, wxString* value) const;
    // Every entry of the group with its value, in order of appearance.
    std::vector<std::pair<wxString, wxString>> Items(const wxString& path) const;
    // The first fault inside the group (its header, its entries or lines it
    // holds); kind None when it has none.  Subgroups are not included.
    ConfigFault GroupFault(const wxString& path) const;

    // Changes, for a faithful document only (false otherwise).  A new entry
    // goes after the group's last entry, a new group at the end of the file.
    // Writing the value an entry already has changes nothing.
    bool Write(const wxString& group, const wxString& entry, const wxString& value);

    // Entries named by their full path, as the toolkit names them
    // ("/General/sizeX": the entry "sizeX" of the group "/General").
    bool ReadKey(const wxString& key, wxString* value) const;
    // The entry's number (blanks after it allowed); `def` when it is missing
    // or not a number.
    long ReadLong(const wxString& key, long def) const;
    bool WriteKey(const wxString& key, const wxString& value);
    bool WriteLong(const wxString& key, long value);
    // Removes the entry's line; false when there is none.
    bool DeleteEntry(const wxString& group, const wxString& entry);
    // Removes the group's header and entry lines and those of its subgroups
    // (comments among them stay, as in the toolkit).
    bool DeleteGroup(const wxString& path);
    // Gives the group at `path` the last name `name` (its subgroups move with it);
    // false when that name is taken or there is no such group.
    bool RenameGroup(const wxString& path, const wxString& name);

    // The file's bytes: every line as read (its line end included, a missing
    // last one added), changed lines in the toolkit's form.  Without the
    // file's byte-order mark: the text the toolkit is given.
    std::string Text() const;
    // The bytes to store: Text, behind a byte-order mark when it begins
    // with one (see TextToStore).
    std::string FileBytes() const;
    // The document as text the toolkit reads without a warning, one section
    // per group, holding what this document holds: for a file with faults.
    std::string CleanText() const;
    // True when the file had no lines, or Text would be empty.
    bool Empty() const;
    // True when a change was made since the file was read.
    bool Changed() const { return changed_; }

    struct Line;
    struct Item;
    struct Group;
    // An entry's key in `items_`: its group and its folded name (held in
    // place: a short name needs no memory of its own).
    struct ItemName {
        const void* group;
        std::string folded;
        bool operator==(const ItemName& other) const { return group == other.group && folded == other.folded; }
    };
    struct ItemNameHash {
        size_t operator()(const ItemName& key) const
        {
            return std::hash<std::string>()(key.folded) ^ (std::hash<const void*>()(key.group) * 31);
        }
    };

private:
    Group* Find(const wxString& path) const;
    Group* Make(const wxString& path);
    void Clear();

    // The group Write used last, by the path it was given.
    wxString lastPath_;
    Group* lastGroup_ = nullptr;
    std::string source_;  // the bytes read; the lines read are views of them
    std::list<Line> lines_;
    std::vector<std::unique_ptr<Group>> groups_;  // in order of appearance; [0] is the root
    std::unordered_map<std::wstring, Group*> byPath_;  // folded full path -> group
    // Every entry, by its group and folded name.
    std::unordered_map<ItemName, std::list<Item>::iterator, ItemNameHash> items_;
    ConfigFault fault_;
    bool changed_ = false;
};

// `text` as stored in a file, so that a reader reads it back: behind a
// byte-order mark when it begins with one (a first line that begins with
// U+FEFF), which the reader would otherwise drop as the file's.
std::string TextToStore(std::string text);

// The form in which entry names are matched (UTF-8, letter case folded):
// Read finds an entry whose folded name equals the folded name asked for.
std::string FoldedEntryName(const wxString& name);
std::string FoldedEntryName(const std::string& utf8);

// A name as the toolkit writes it in an entry line or a group header: a
// backslash before every character that is not alphanumeric or one of
// @_/-!.*%().
wxString EscapedName(const wxString& name);
// A value as the toolkit writes it: quoted when it starts with a blank or a
// quote, with \n \r \t \\ (and \" when quoted) escaped.
wxString EscapedValue(const wxString& value);

} // namespace fx
