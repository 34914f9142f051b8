// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultIndex.h"

#include <dirent.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "core/config/Keychain.h"
#include "core/config/SharedConfig.h"
#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/vault/SyncConflicts.h"

namespace fx {

namespace {

const wxString kGroup = "/FileManager/";
const wxString kHeader = "[FileManager]";

bool Control(wxUniChar c)
{
    return c < 0x20 || c == 0x7f;
}

// The toolkit writes a backslash before every character of an entry name
// that is neither alphanumeric (in the current locale) nor one of @_/-!.*%().
wxString EscapeName(const wxString& name)
{
    static const wxString kSafe = "@_/-!.*%()";
    wxString out;
    out.reserve(name.length() + 8);
    for (const wxUniChar c : name) {
        if (!wxIsalnum(c) && kSafe.Find(c) == wxNOT_FOUND)
            out += '\\';
        out += c;
    }
    return out;
}

// Names the plain form holds: the toolkit would take anything else for a
// path ("/", ".", ".."), a locked entry (a leading "!") or trim it.
bool PlainName(const wxString& name)
{
    if (name.empty() || name == "." || name == ".." || name[0] == '!' || wxIsspace(name.Last()))
        return false;
    for (const wxUniChar c : name)
        if (c == '/' || Control(c))
            return false;
    return true;
}

// Key names the toolkit writes as they are: nothing it quotes or escapes.
bool PlainValue(const wxString& value)
{
    if (!value.empty() && (value[0] == '"' || wxIsspace(value[0]) || wxIsspace(value.Last())))
        return false;
    for (const wxUniChar c : value)
        if (c == '\\' || Control(c))
            return false;
    return true;
}

std::wstring Folded(const wxString& name)
{
    // The toolkit matches entry names without regard to case.
    return name.Lower().ToStdWstring();
}

// One line "name=key" of the plain form; false for anything else.
bool ParseLine(const wxString& line, wxString* name, wxString* value)
{
    wxString::const_iterator it = line.begin();
    const wxString::const_iterator end = line.end();
    if (it == end || wxIsspace(*it) || *it == '[' || *it == ';' || *it == '#' || *it == '!')
        return false;
    name->clear();
    for (; it != end; ++it) {
        const wxUniChar c = *it;
        if (c == '\\') {
            if (++it == end)
                return false;
            *name += *it;
            continue;
        }
        if (c == '=')
            break;
        if (wxIsspace(c) || c == '/' || Control(c))
            return false;
        *name += c;
    }
    if (it == end)
        return false;
    *value = wxString(++it, end);
    return PlainName(*name) && PlainValue(*value);
}

} // namespace

// The index in the form the toolkit writes when it starts from an empty file
// and only records and forgets: "[FileManager]", then one "name=key" line per
// entry in the order they were first recorded, or nothing at all.  Lines are
// kept as read; a changed entry is written again under the name it had, a new
// one is appended, as the toolkit does.  Anything else (comments, other
// groups, quoted values) is left to the toolkit itself.
struct VaultIndex::Entries {
    struct Line {
        wxString name, key, text;
        bool live;
    };
    std::vector<Line> lines;
    std::unordered_map<std::wstring, size_t> byName;  // folded name -> line
    size_t live = 0;

    bool Parse(const wxString& text)
    {
        if (text.empty())
            return true;
        if (!text.StartsWith(kHeader + "\n") || text.Last() != '\n')
            return false;
        size_t pos = kHeader.length() + 1;
        while (pos < text.length()) {
            const size_t end = text.find('\n', pos);
            Line line{wxString(), wxString(), text.substr(pos, end - pos), true};
            if (!ParseLine(line.text, &line.name, &line.key))
                return false;
            if (!byName.emplace(Folded(line.name), lines.size()).second)
                return false;  // twice: the toolkit warns and keeps the later
            lines.push_back(std::move(line));
            ++live;
            pos = end + 1;
        }
        return true;
    }

    const Line* Find(const wxString& name) const
    {
        const auto it = byName.find(Folded(name));
        return it == byName.end() ? nullptr : &lines[it->second];
    }

    // False when a change needs more than the plain form.
    bool Apply(const wxString& name, bool record, const wxString& key)
    {
        if (!PlainName(name))
            return false;
        const auto it = byName.find(Folded(name));
        if (!record) {
            if (it != byName.end()) {
                lines[it->second].live = false;
                byName.erase(it);
                --live;
            }
            return true;
        }
        if (!PlainValue(key))
            return false;
        if (it == byName.end()) {
            byName.emplace(Folded(name), lines.size());
            lines.push_back({name, key, EscapeName(name) + "=" + key, true});
            ++live;
        } else if (lines[it->second].key != key) {
            Line& line = lines[it->second];
            line.key = key;
            line.text = EscapeName(line.name) + "=" + key;
        }
        return true;
    }

    // The group goes with its last entry.
    wxString Text() const
    {
        wxString text;
        if (live == 0)
            return text;
        size_t size = kHeader.length() + 1;
        for (const Line& line : lines)
            if (line.live)
                size += line.text.length() + 1;
        text.reserve(size);
        text += kHeader;
        text += '\n';
        for (const Line& line : lines)
            if (line.live) {
                text += line.text;
                text += '\n';
            }
        return text;
    }
};

VaultIndex::VaultIndex(const wxString& vaultDir) : path_(Absolute(vaultDir) + "/vault.conf")
{
    wxString text;
    bool exists = false;
    if (!ReadConfigText(path_, &text, &exists).ok())
        text.clear();
    Load(text);
}

VaultIndex::~VaultIndex()
{
    Save();
}

void VaultIndex::Load(const wxString& text)
{
    entries_ = std::make_unique<Entries>();
    snapshot_.reset();
    if (!entries_->Parse(text)) {
        entries_.reset();
        snapshot_ = ParseConfig(text);
    }
}

wxString VaultIndex::KeyFor(const wxString& fileName) const
{
    const auto it = pending_.find(fileName);
    if (it != pending_.end())
        return it->second.first ? it->second.second : wxString("Unknown");
    if (entries_) {
        const Entries::Line* line = entries_->Find(fileName);
        return line ? line->key : wxString("Unknown");
    }
    return ReadVerbatim(snapshot_.get(), kGroup + fileName, "Unknown");
}

void VaultIndex::Record(const wxString& fileName, const wxString& keyName)
{
    Note(fileName, keyName);
    Save();
}

void VaultIndex::Forget(const wxString& fileName)
{
    pending_[fileName] = {false, wxString()};
    Save();
}

void VaultIndex::Note(const wxString& fileName, const wxString& keyName)
{
    pending_[fileName] = {true, keyName};
}

bool VaultIndex::SaveIfDue()
{
    if (saved_ && std::chrono::steady_clock::now() - lastSave_ < std::chrono::seconds(1))
        return true;
    return Save();
}

// Conflict copies of the index that a sync service left beside it, with
// their entries; copies that are not index text in the plain form are left
// out (and alone).
struct IndexCopy {
    wxString path;
    VaultIndex::Entries entries;
};

std::vector<IndexCopy> ReadIndexCopies(const wxString& dir)
{
    std::vector<IndexCopy> copies;
    DirHandle d(::opendir(OsPath(dir).c_str()));
    if (!d)
        return copies;
    while (const dirent* entry = ::readdir(d.get())) {
        const wxString name = wxString::FromUTF8(entry->d_name);
        if (name.empty() || !IsIndexConflictCopy(name))
            continue;
        IndexCopy copy{dir + "/" + name, {}};
        struct stat st;
        wxString text;
        bool exists = false;
        if (::lstat(OsPath(copy.path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const ConfigResult read = ReadConfigText(copy.path, &text, &exists);
        if (!read.ok() || read.badLine != 0 || !exists || !copy.entries.Parse(text))
            continue;
        copies.push_back(std::move(copy));
    }
    return copies;
}

bool VaultIndex::Save()
{
    if (pending_.empty())
        return true;
    const wxString dir = path_.BeforeLast('/');
    // The file as it is on disk now, with the pending changes and what the
    // conflict copies of the index know of files it has no entry for:
    // through the plain form when it holds them, otherwise through the toolkit.
    std::unique_ptr<Entries> entries;
    wxString text;
    std::vector<IndexCopy> copies;
    const ConfigResult result = ChangeConfigText(path_, [&](const wxString& before, bool exists, wxString* after) {
        std::map<wxString, std::pair<bool, wxString>> changes = pending_;
        copies = ReadIndexCopies(dir);
        if (!copies.empty()) {
            Entries current;
            const bool plainBefore = current.Parse(before);
            const std::unique_ptr<wxFileConfig> cfg = plainBefore ? nullptr : ParseConfig(before);
            for (const IndexCopy& copy : copies)
                for (const Entries::Line& line : copy.entries.lines) {
                    const bool known = plainBefore ? current.Find(line.name) != nullptr
                                                   : cfg->HasEntry(kGroup + line.name);
                    struct stat st;
                    if (known || changes.count(line.name)
                        || ::stat(OsPath(dir + "/" + line.name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                        continue;
                    changes[line.name] = {true, line.key};
                }
        }
        entries = std::make_unique<Entries>();
        bool plain = entries->Parse(before);
        for (auto it = changes.begin(); plain && it != changes.end(); ++it)
            plain = entries->Apply(it->first, it->second.first, it->second.second);
        if (plain) {
            *after = entries->Text();
        } else {
            entries.reset();
            std::unique_ptr<wxFileConfig> cfg = ParseConfig(before);
            for (const auto& entry : changes) {
                if (entry.second.first)
                    cfg->Write(kGroup + entry.first, entry.second.second);
                else
                    cfg->DeleteEntry(kGroup + entry.first, true);
            }
            *after = ConfigText(*cfg);
            if (exists && *after == ConfigText(*ParseConfig(before)))
                *after = before;
        }
        text = *after;
        return true;
    });
    saved_ = true;
    lastSave_ = std::chrono::steady_clock::now();
    if (!result.ok())
        return false;
    // Their entries are in the index now.
    for (const IndexCopy& copy : copies)
        ::unlink(OsPath(copy.path).c_str());
    pending_.clear();
    if (entries) {
        entries_ = std::move(entries);
        snapshot_.reset();
    } else {
        Load(text);
    }
    return true;
}

bool ListVaultFiles(const wxString& dir, std::vector<wxString>* names)
{
    DirHandle d(::opendir(dir.utf8_str()));
    if (!d)
        return false;
    const int fd = ::dirfd(d.get());
    while (const dirent* entry = ::readdir(d.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        // Plain files only; a link counts as what it points to.
        struct stat st;
        if (::fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        const wxString text = wxString::FromUTF8(name);
        if (text.empty() || text == "vault.conf")
            continue;  // a name that is not UTF-8 cannot be addressed again
        if (IsIndexConflictCopy(text))
            continue;  // a sync service's copy of the index: merged by the next save
        names->push_back(text);
    }
    return true;
}

} // namespace fx
