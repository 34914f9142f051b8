// SPDX-License-Identifier: Apache-2.0
#include "core/keys/KeyStore.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"
#include "core/config/SharedConfig.h"
#include "core/crypto/Crypto.h"
#include "core/crypto/Random.h"
#include "core/crypto/Secret.h"
#include "core/io/AtomicOutput.h"
#include "core/io/File.h"
#include "core/keys/CipherKey.h"

namespace fx {

namespace {

constexpr size_t kKeyBytes = 32;

// One "Key<n>" group of "/KeyManager" with every entry exactly as stored, so
// that a record the program cannot use goes through a rewrite unchanged.
struct RawGroup {
    wxString digits;  // <n>, as written
    std::vector<std::pair<wxString, wxString>> entries;
    bool usable = false;
    KeyRecord record;
    wxString problem;  // why it is not usable

    const wxString* Find(const wxString& entry) const
    {
        for (const auto& e : entries)
            if (e.first == entry)
                return &e.second;
        return nullptr;
    }
    void Set(const wxString& entry, const wxString& value)
    {
        for (auto& e : entries)
            if (e.first == entry) {
                e.second = value;
                return;
            }
        entries.emplace_back(entry, value);
    }
};

// "Key<digits>" -> the digits; empty for any other group name.
wxString KeyDigits(const wxString& group)
{
    if (!group.StartsWith(kKeyGroupPrefix))
        return wxString();
    const wxString digits = group.Mid(wxStrlen(kKeyGroupPrefix));
    if (digits.empty() || !digits.IsNumber() || digits[0] == '-' || digits[0] == '+')
        return wxString();
    return digits;
}

// Numeric order of digit strings of any length.
bool NumberLess(const wxString& a, const wxString& b)
{
    wxString x = a, y = b;
    while (x.length() > 1 && x[0] == '0')
        x.Remove(0, 1);
    while (y.length() > 1 && y[0] == '0')
        y.Remove(0, 1);
    if (x.length() != y.length())
        return x.length() < y.length();
    return x < y;
}

void Interpret(RawGroup& g)
{
    const wxString* name = g.Find(kKeyNameEntry);
    const wxString* type = g.Find(kKeyTypeEntry);
    const wxString* password = g.Find(kKeyPasswordEntry);
    long t = 0;
    if (type && !type->ToLong(&t))
        t = 0;  // not a number reads as the default, as always
    g.record.type = static_cast<int>(t);
    g.record.password = password ? *password : wxString();
    if (!name) {
        g.problem = kKeyGroupPrefix + g.digits + " (no name)";
        return;
    }
    g.record.name = *name;
    if (g.record.type != KeyPasswordBased && !IsKeyText(g.record.password)) {
        g.problem = kKeyGroupPrefix + g.digits + " " + *name + " (its key text is not a key)";
        return;
    }
    g.usable = true;
}

// The "Key<n>" groups present in `cfg`, in the order of their numbers.
std::vector<RawGroup> ReadGroups(wxFileConfig& cfg)
{
    const bool expand = cfg.IsExpandingEnvVars();
    cfg.SetExpandEnvVars(false);
    std::vector<RawGroup> groups;
    if (cfg.HasGroup(kKeyManagerGroup)) {
        cfg.SetPath(kKeyManagerGroup);
        wxString name;
        long cookie = 0;
        for (bool more = cfg.GetFirstGroup(name, cookie); more; more = cfg.GetNextGroup(name, cookie)) {
            RawGroup g;
            g.digits = KeyDigits(name);
            if (!g.digits.empty())
                groups.push_back(std::move(g));
        }
        for (RawGroup& g : groups) {
            cfg.SetPath(wxString(kKeyManagerGroup) + "/" + kKeyGroupPrefix + g.digits);
            wxString entry;
            long c = 0;
            for (bool more = cfg.GetFirstEntry(entry, c); more; more = cfg.GetNextEntry(entry, c)) {
                wxString value;
                cfg.Read(entry, &value);
                g.entries.emplace_back(entry, value);
            }
            Interpret(g);
        }
        cfg.SetPath("/");
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const RawGroup& a, const RawGroup& b) { return NumberLess(a.digits, b.digits); });
    cfg.SetExpandEnvVars(expand);
    return groups;
}

RawGroup NewGroup(const KeyRecord& r)
{
    RawGroup g;
    g.entries = {{kKeyTypeEntry, wxString::Format("%d", r.type)},
                 {kKeyNameEntry, r.name},
                 {kKeyPasswordEntry, r.password}};
    g.usable = true;
    g.record = r;
    return g;
}

std::vector<KeyRecord> Usable(const std::vector<RawGroup>& groups)
{
    std::vector<KeyRecord> records;
    for (const RawGroup& g : groups)
        if (g.usable)
            records.push_back(g.record);
    return records;
}

bool SameRecord(const KeyRecord& a, const KeyRecord& b)
{
    return a.name == b.name && a.type == b.type && a.password == b.password;
}

} // namespace

struct KeyStore::Groups {
    std::vector<RawGroup> list;
    std::vector<wxString> before;  // the group names as read

    int Find(const KeyRecord& r) const
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].usable && SameRecord(list[i].record, r))
                return static_cast<int>(i);
        return -1;
    }
};

namespace {

// Stores the groups as Key0..Key(n-1) with numKeys = n.
void WriteGroups(wxFileConfig& cfg, const std::vector<RawGroup>& list, const std::vector<wxString>& before)
{
    for (const wxString& digits : before)
        cfg.DeleteGroup(wxString(kKeyManagerGroup) + "/" + kKeyGroupPrefix + digits);
    for (size_t i = 0; i < list.size(); ++i) {
        const wxString group = KeyGroup(static_cast<int>(i));
        for (const auto& e : list[i].entries)
            cfg.Write(group + "/" + e.first, e.second);
    }
    cfg.Write(kNumKeysKey, static_cast<long>(list.size()));
}

} // namespace

bool KeyNameFits(const wxString& name)
{
    return name.utf8_str().length() <= kMaxKeyNameBytes;
}

std::string StoredKeyName(const wxString& name)
{
    const std::string utf8 = name.utf8_string();
    return utf8.substr(0, kMaxKeyNameBytes);
}

bool KeyFitsStoredName(const wxString& name, const std::string& stored)
{
    return StoredKeyName(name) == stored;
}

bool GenerateKeyText(wxString* text)
{
    SecretBytes<kKeyBytes> raw;
    wxString error;
    bool setupFailed = false;
    if (!RandomBytes(raw.data(), raw.size(), &error, &setupFailed)) {
        if (setupFailed)
            wxLogError("Error setting up PRNG, err = %s", error);
        else
            wxLogError("Error reading PRNG for key");
        return false;
    }
    *text = EncodeBase64(raw.data(), raw.size());
    return true;
}

bool IsKeyText(const wxString& text)
{
    SecretBytes<kKeyTextBytes> key;
    return DecodeKeyText(text.utf8_string(), key.data());
}

namespace {

KeyRefusal CheckName(const std::vector<KeyRecord>& existing, const wxString& name)
{
    if (name.empty())
        return KeyRefusal::EmptyName;
    for (const KeyRecord& r : existing)
        if (r.name == name)
            return KeyRefusal::NotUnique;
    if (!KeyNameFits(name))
        return KeyRefusal::NameTooLong;
    // Vault files keep 16 bytes of the name: two keys must differ in them.
    const std::string stored = StoredKeyName(name);
    for (const KeyRecord& r : existing)
        if (StoredKeyName(r.name) == stored)
            return KeyRefusal::SameStart;
    return KeyRefusal::None;
}

} // namespace

KeyRefusal CheckNewKey(const std::vector<KeyRecord>& existing, const KeyRecord& key)
{
    const KeyRefusal name = CheckName(existing, key.name);
    if (name != KeyRefusal::None)
        return name;
    return CheckKeyPassword(key);
}

KeyRefusal CheckKeyPassword(const KeyRecord& key)
{
    if (key.type == KeyPasswordBased && key.password.empty())
        return KeyRefusal::EmptyPassword;
    return KeyRefusal::None;
}

bool SameCipherKey(const KeyRecord& a, const KeyRecord& b)
{
    if (a.type == b.type && a.password == b.password)
        return true;
    CipherKey x, y;
    WipeOnExit<CipherKey> wipeX(x), wipeY(y);
    wxString error;
    if (!DeriveCipherKey(a, x, &error) || !DeriveCipherKey(b, y, &error))
        return false;
    return x == y;
}

bool KeyStore::Load()
{
    ConfigSnapshot snapshot;
    if (!ReadConfigFile(path_, &snapshot).ok())
        return false;
    existed_ = snapshot.exists;
    badLine_ = snapshot.badLine;
    Groups groups;
    groups.list = ReadGroups(*snapshot.config);
    Adopt(groups);
    if (badLine_)
        problems_.push_back(wxString::Format("The keychain %s is not valid UTF-8 (line %d): its keys can be "
                                             "used, but it cannot be changed.", path_, badLine_));
    return true;
}

void KeyStore::Adopt(const Groups& groups)
{
    records_ = Usable(groups.list);
    problems_.clear();
    for (const RawGroup& g : groups.list)
        if (!g.usable)
            problems_.push_back("The keychain " + path_ + " holds a record that is no usable key, kept as it is: "
                                + g.problem);
}

std::vector<wxString> KeyStore::TakeProblems()
{
    std::vector<wxString> fresh;
    for (const wxString& p : problems_) {
        if (std::find(reported_.begin(), reported_.end(), p) == reported_.end()) {
            reported_.push_back(p);
            fresh.push_back(p);
        }
    }
    return fresh;
}

int KeyStore::IndexOf(const wxString& name) const
{
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

const KeyRecord* KeyStore::FindKey(const wxString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &records_[i];
}

std::vector<const KeyRecord*> KeyStore::Candidates(const std::string& stored) const
{
    std::vector<const KeyRecord*> found;
    for (const KeyRecord& r : records_)
        if (r.name.utf8_string() == stored)
            found.push_back(&r);
    if (stored.size() == kMaxKeyNameBytes)
        for (const KeyRecord& r : records_)
            if (r.name.utf8_string() != stored && KeyFitsStoredName(r.name, stored))
                found.push_back(&r);
    return found;
}

KeyChange KeyStore::Transact(const std::function<bool(Groups&, KeyMessage*)>& change)
{
    KeyChange result;
    KeyMessage refusal;
    Groups after;
    const ConfigResult r = ChangeConfigFile(
        path_,
        [&](wxFileConfig& cfg) {
            Groups groups;
            groups.list = ReadGroups(cfg);
            for (const RawGroup& g : groups.list)
                groups.before.push_back(g.digits);
            if (!change(groups, &refusal))
                return false;
            WriteGroups(cfg, groups.list, groups.before);
            after = std::move(groups);
            return true;
        },
        KeychainChangeOptions(existed_));
    result.status = r.status;
    if (r.ok()) {
        result.saved = true;
        existed_ = true;
        badLine_ = 0;
        Adopt(after);
        return result;
    }
    result.message = r.status == ConfigStatus::Abandoned ? refusal : KeychainFailure(r);
    if (r.status == ConfigStatus::NotUtf8)
        badLine_ = r.badLine;
    return result;
}

KeyChange KeyStore::Create(const wxString& name, int type, const wxString& password)
{
    KeyRecord record;
    record.name = name;
    record.type = type == KeyPasswordBased ? KeyPasswordBased : KeyGenerated;
    if (record.type == KeyPasswordBased) {
        record.password = password;
    } else if (!GenerateKeyText(&record.password)) {
        KeyChange failed;
        failed.status = ConfigStatus::Abandoned;
        return failed;  // the generator's failure is in the log
    }
    return Append(record);
}

KeyChange KeyStore::Append(const KeyRecord& record)
{
    return Transact([&](Groups& groups, KeyMessage* refusal) {
        const KeyRefusal why = CheckNewKey(Usable(groups.list), record);
        if (why != KeyRefusal::None) {
            *refusal = RefusalMessage(why, record.name, false);
            return false;
        }
        groups.list.push_back(NewGroup(record));
        return true;
    });
}

KeyChange KeyStore::Edit(const KeyRecord& before, const KeyRecord& after)
{
    return Transact([&](Groups& groups, KeyMessage* refusal) {
        const KeyRefusal why = CheckKeyPassword(after);
        if (why != KeyRefusal::None) {
            *refusal = RefusalMessage(why, after.name, false);
            return false;
        }
        const int i = groups.Find(before);
        if (i < 0) {
            *refusal = KeyChangedMessage(before.name);
            return false;
        }
        RawGroup& g = groups.list[i];
        g.Set(kKeyTypeEntry, wxString::Format("%d", after.type));
        g.Set(kKeyPasswordEntry, after.password);
        g.record.type = after.type;
        g.record.password = after.password;
        return true;
    });
}

KeyChange KeyStore::Remove(const KeyRecord& before)
{
    return Transact([&](Groups& groups, KeyMessage* refusal) {
        const int i = groups.Find(before);
        if (i < 0) {
            *refusal = KeyChangedMessage(before.name);
            return false;
        }
        groups.list.erase(groups.list.begin() + i);
        return true;
    });
}

KeyStore::ImportResult KeyStore::Import(const wxString& path)
{
    ImportResult result;
    ConfigSnapshot file;
    {
        // Whatever was dropped is only looked at; a file that is not a key
        // file simply holds no keys.
        wxLogNull quiet;
        if (!ReadConfigFile(path, &file).ok() || !file.exists)
            return result;
    }
    const std::vector<RawGroup> offered = ReadGroups(*file.config);
    wxString skipped;
    for (const RawGroup& g : offered)
        if (!g.usable)
            skipped += (skipped.empty() ? "" : ", ") + g.problem;
    if (!skipped.empty())
        result.skipped = SkippedRecordsMessage(path, skipped);
    if (std::none_of(offered.begin(), offered.end(), [](const RawGroup& g) { return g.usable; }))
        return result;

    result.change = Transact([&](Groups& groups, KeyMessage*) {
        result.added.clear();
        result.refused.clear();
        result.refusedNames.clear();
        std::vector<KeyRecord> present = Usable(groups.list);
        for (const RawGroup& g : offered) {
            if (!g.usable)
                continue;
            // An imported key keeps its text as it is, an empty password too.
            KeyRefusal why = CheckNewKey(present, g.record);
            if (why == KeyRefusal::EmptyPassword)
                why = KeyRefusal::None;
            if (why != KeyRefusal::None) {
                result.refused.push_back(RefusalMessage(why, g.record.name, true));
                result.refusedNames.push_back(g.record.name);
                continue;
            }
            groups.list.push_back(NewGroup(g.record));
            present.push_back(g.record);
            result.added.push_back(g.record.name);
        }
        return !result.added.empty();
    });
    if (!result.change.saved)
        result.added.clear();
    return result;
}

bool KeyStore::Export(const KeyRecord& record, const wxString& path)
{
    // The user agreed to replace the file: it holds this one key and nothing
    // else, written unseen and owner-only, then put in place.
    std::unique_ptr<wxFileConfig> file = ParseConfig(wxString());
    file->Write(kNumKeysKey, 1L);
    file->Write(KeyTypeKey(0), static_cast<long>(record.type));
    file->Write(KeyNameKey(0), record.name);
    file->Write(KeyPasswordKey(0), record.password);
    SecretString text;
    {
        const wxString config = ConfigText(*file);
        const wxScopedCharBuffer utf8 = config.utf8_str();
        text.bytes.assign(utf8.data(), utf8.length());
    }
    file.reset();

    AtomicOutput out;
    int err = 0;
    const bool saved = out.Create(path, &err)
                       && WriteFull(out.fd(), reinterpret_cast<const unsigned char*>(text.bytes.data()),
                                    text.bytes.size(), &err)
                       && out.Sync(&err) && out.Place(&err);
    if (!saved)
        wxLogInfo("Could not save the key file %s (%s)", path, SysText(err));
    return saved;
}

} // namespace fx
