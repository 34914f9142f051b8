// SPDX-License-Identifier: Apache-2.0
#include "core/keys/KeyStore.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_set>
#include <utility>

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/config/Keychain.h"
#include "core/config/KeychainKeys.h"
#include "core/config/SharedConfig.h"
#include "core/crypto/Crypto.h"
#include "core/crypto/Random.h"
#include "core/crypto/Secret.h"
#include "core/io/AtomicOutput.h"
#include "core/io/File.h"
#include "core/keys/CipherKey.h"
#include "core/keys/SealedKeys.h"

namespace fx {

namespace {

// The raw size of a generated key. Base64 turns 32 bytes into 44 characters, the last one a "=",
// which is the key text a record stores in its password field.
constexpr size_t kKeyBytes = 32;

// One "Key<n>" group of "/KeyManager" with every entry exactly as stored, so
// that a record the program cannot use goes through a rewrite unchanged.
struct RawGroup {
    // WriteGroups goes by this field: a group with an original name is kept and perhaps
    // renumbered, one with an empty name is new and is written from its entries.
    wxString original;  // the group's name in the file ("Key7"); empty for a new record
    wxString digits;    // <n>, as written
    std::vector<std::pair<wxString, wxString>> entries;
    bool usable = false;
    // Set and NewGroup turn this on. WriteGroups skips the entries of a group where it is off,
    // which is how an untouched or unusable record keeps its stored lines through a rewrite.
    bool changed = false;  // its entries are to be written
    KeyRecord record;
    wxString problem;   // why it is not usable

    // Entry names match without regard to letter case, as the reader's do.
    const wxString* Find(const wxString& entry) const
    {
        // The result points into `entries`. A later Set may append and move the vector's storage,
        // so the pointer must not be held across a Set.
        for (const auto& e : entries)
            if (e.first.CmpNoCase(entry) == 0)
                return &e.second;
        return nullptr;
    }
    void Set(const wxString& entry, const wxString& value)
    {
        // The mark is set even when the new value equals the old one. SealGroup stores its result
        // through Set, so resealing a group is enough to have it written.
        changed = true;
        for (auto& e : entries)
            if (e.first.CmpNoCase(entry) == 0) {
                e.second = value;
                return;
            }
        entries.emplace_back(entry, value);
    }
};

// "Key<digits>" (in any letter case) -> the digits; empty for any other group name.
wxString KeyDigits(const wxString& group)
{
    // "Key12" and "key12" both give "12". "Key" alone, "Keys" and "Key1a" give an empty string,
    // and ReadGroups passes over such groups.
    const wxString prefix(kKeyGroupPrefix);
    if (group.length() <= prefix.length() || group.Left(prefix.length()).CmpNoCase(prefix) != 0)
        return wxString();
    const wxString digits = group.Mid(prefix.length());
    for (const wxUniChar c : digits)
        if (c < '0' || c > '9')
            return wxString();
    return digits;
}

// Numeric order of digit strings of any length.
bool NumberLess(const wxString& a, const wxString& b)
{
    // Leading zeros are skipped but the last digit stays, so "000" compares as "0". After that the
    // longer string is the larger number, and strings of equal length compare as text: "007" comes
    // before "12" (one digit against two), and "9" before "10". "7" and "007" are equal, and
    // nothing is converted to an integer that a long number could overflow.
    size_t x = 0, y = 0;
    while (x + 1 < a.length() && a[x] == '0')
        ++x;
    while (y + 1 < b.length() && b[y] == '0')
        ++y;
    if (a.length() - x != b.length() - y)
        return a.length() - x < b.length() - y;
    return a.compare(x, wxString::npos, b, y, wxString::npos) < 0;
}

// Fills `g.record` from the stored entries and decides whether it is usable. The checks run from
// the most doubtful down: a fault in the group, no name, no password, then key text that does not
// decode. The first that applies becomes `problem`, and the group stays in the list so that a
// rewrite keeps it.
void Interpret(RawGroup& g, const ConfigFault& fault)
{
    static const wxString nameEntry(kKeyNameEntry), typeEntry(kKeyTypeEntry), passwordEntry(kKeyPasswordEntry);
    const wxString* name = g.Find(nameEntry);
    const wxString* type = g.Find(typeEntry);
    const wxString* password = g.Find(passwordEntry);
    long t = 0;
    if (type && !type->ToLong(&t))
        t = 0;  // not a number reads as the default, as always
    g.record.type = static_cast<int>(t);
    g.record.password = password ? *password : wxString();
    const wxString label = kKeyGroupPrefix + g.digits + (name ? " " + *name : wxString());
    if (fault.any()) {
        // What the group holds cannot be told for sure: it is not used.
        g.problem = label + " (" + FaultLineText(fault) + ")";
        return;
    }
    // A missing name entry makes the record unusable, while an entry that is there but empty
    // passes. The rule against empty names applies to new and imported keys, in NameRule.
    if (!name) {
        g.problem = wxString::Format(_("%s (no name)"), label);
        return;
    }
    g.record.name = *name;
    if (!password) {
        g.problem = wxString::Format(_("%s (no password)"), label);
        return;
    }
    // Every type other than 0 is taken as key text, unknown numbers included, so a record of type
    // 7 is usable as long as its text decodes.
    if (g.record.type != KeyPasswordBased && !IsKeyText(g.record.password)) {
        g.problem = wxString::Format(_("%s (its key text is not a key)"), label);
        return;
    }
    g.usable = true;
}

// A group of [SealedKeys]: name, type and the sealed secret, opened with
// `key` when there is one.  False when a sealed value does not open.
[[nodiscard]] bool InterpretSealed(RawGroup& g, const ConfigFault& fault, const KdfKey* key)
{
    static const wxString nameEntry(kKeyNameEntry), typeEntry(kKeyTypeEntry), sealedEntry(kSealedEntry);
    const wxString* name = g.Find(nameEntry);
    const wxString* type = g.Find(typeEntry);
    const wxString* sealed = g.Find(sealedEntry);
    long t = 0;
    if (type && !type->ToLong(&t))
        t = 0;
    g.record.type = static_cast<int>(t);
    const wxString label = kKeyGroupPrefix + g.digits + (name ? " " + *name : wxString());
    // A faulty or incomplete group returns true: it is unusable, but says nothing about the key.
    // False is kept for a sealed value that does not open, which the callers treat as a failure of
    // the whole keychain.
    if (fault.any()) {
        g.problem = label + " (" + FaultLineText(fault) + ")";
        return true;
    }
    if (!name || !sealed) {
        g.problem = wxString::Format(name ? _("%s (no sealed key)") : _("%s (no name)"), label);
        return true;
    }
    g.record.name = *name;
    // Without a key the group still counts as usable, with its name and type filled in and its
    // password empty. That is how a locked keychain can list its keys by name.
    if (key) {
        SecretString secret;
        // Name and type go into the opening just as they went into SealSecret, so the pair passed
        // here has to be the one the value was sealed with.
        if (!UnsealSecret(*key, *name, g.record.type, *sealed, secret).ok())
            return false;
        g.record.password = TextFromSecret(secret);
        if (g.record.type != KeyPasswordBased && !IsKeyText(g.record.password)) {
            g.problem = wxString::Format(_("%s (its key text is not a key)"), label);
            return true;
        }
    }
    g.usable = true;
    return true;
}

wxString KeyPath(const wxString& base, const wxString& group)
{
    return base + "/" + group;
}

// The "Key<n>" groups present below `base` of `doc`, in the order of their
// numbers.  Below [SealedKeys] (`sealed`), the values are opened with `key`
// when there is one; `*opened` false when one does not open.
std::vector<RawGroup> ReadGroups(const ConfigDocument& doc, const wxString& base = kKeyManagerGroup,
                                 bool sealed = false, const KdfKey* key = nullptr, bool* opened = nullptr)
{
    std::vector<RawGroup> groups;
    const std::vector<wxString> names = doc.Subgroups(base);
    groups.reserve(names.size());
    if (opened)
        *opened = true;
    // A sealed value that does not open does not stop the loop. Its group is added with `usable`
    // false and an empty `problem`, so a caller that sees `*opened` false should not use the list:
    // Load reads it again without a key, and the changes give up.
    for (const wxString& name : names) {
        RawGroup g;
        g.digits = KeyDigits(name);
        if (g.digits.empty())
            continue;
        g.original = name;
        const wxString path = KeyPath(base, name);
        g.entries = doc.Items(path);
        if (!sealed)
            Interpret(g, doc.GroupFault(path));
        else if (!InterpretSealed(g, doc.GroupFault(path), key) && opened)
            *opened = false;
        groups.push_back(std::move(g));
    }
    const auto less = [](const RawGroup& a, const RawGroup& b) { return NumberLess(a.digits, b.digits); };
    // The sort is stable, so groups with equal numbers, such as "Key7" and "Key07", stay in the
    // order the document gives them.
    if (!std::is_sorted(groups.begin(), groups.end(), less))
        std::stable_sort(groups.begin(), groups.end(), less);
    return groups;
}

// The entries hold the password in the clear. For a protected keychain the group has to go through
// SealGroup before WriteGroups, as Transact and Protect do.
RawGroup NewGroup(const KeyRecord& r)
{
    RawGroup g;
    static const wxString typeEntry(kKeyTypeEntry), nameEntry(kKeyNameEntry), passwordEntry(kKeyPasswordEntry);
    g.entries = {{typeEntry, wxString(std::to_wstring(r.type))}, {nameEntry, r.name}, {passwordEntry, r.password}};
    g.usable = true;
    g.changed = true;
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

// All three fields have to match. Edit and Remove rely on this to notice that another program
// changed the password or type of a key whose name is still there.
bool SameRecord(const KeyRecord& a, const KeyRecord& b)
{
    return a.name == b.name && a.type == b.type && a.password == b.password;
}

} // namespace

// The keychain's groups as one transaction sees them, handed to the change callbacks of Transact.
// They edit `list` alone; sealing and writing come after the callback returns true.
struct KeyStore::Groups {
    std::vector<RawGroup> list;
    bool sealed = false;  // the keychain is protected: `list` is [SealedKeys], opened with `key`
    KdfKey key;

    // Gives an index rather than a pointer, so that Remove can erase at it. Records that are not
    // usable are passed over, so an edit or delete cannot reach them. -1 means no exact match.
    int Find(const KeyRecord& r) const
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].usable && SameRecord(list[i].record, r))
                return static_cast<int>(i);
        return -1;
    }
};

namespace {

// Stores the groups as Key0..Key(n-1) with numKeys = n, touching only what
// changed: removed groups go, kept ones are renumbered in place (their
// comments and unknown entries with them), new ones are added at the end.
void WriteGroups(ConfigDocument& doc, const std::vector<RawGroup>& list, const std::vector<wxString>& before,
                 const wxString& base = kKeyManagerGroup)
{
    const auto KeyPath = [&](const wxString& group) { return base + "/" + group; };
    // The names are compared in lower case, since "key3" and "Key3" both count as key groups. A
    // name in `before` that no remaining group carries belongs to a removed record, and its group
    // is deleted before any renaming starts.
    std::vector<wxString> kept;
    for (const RawGroup& g : list)
        if (!g.original.empty())
            kept.push_back(g.original.Lower());
    std::sort(kept.begin(), kept.end());
    for (const wxString& name : before)
        if (!std::binary_search(kept.begin(), kept.end(), name.Lower()))
            doc.DeleteGroup(KeyPath(name));

    // Renumbering goes through names no key group can have, so that no
    // group takes a name another still holds.
    std::vector<wxString> targets;
    targets.reserve(list.size());
    // The position in the list is the new number. When Key0 is removed from Key0, Key1 and Key2,
    // the remaining two have the targets Key0 and Key1: they are first parked under the numbers 0
    // and 1 behind a control character, then take their final names. Without the parking, a group
    // could be renamed onto a name that is still in use further down the list.
    for (size_t i = 0; i < list.size(); ++i)
        targets.push_back(wxString(kKeyGroupPrefix) + wxString(std::to_wstring(i)));
    const auto parked = [](size_t i) { return wxString(wxUniChar(1)) + wxString(std::to_string(i)); };
    std::vector<bool> moved(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i].original.empty() && list[i].original != targets[i])
            moved[i] = doc.RenameGroup(KeyPath(list[i].original), parked(i));
    // Only groups whose first rename succeeded are renamed again. New groups have no original name
    // and are not moved; they come into being when their entries are written below.
    for (size_t i = 0; i < list.size(); ++i)
        if (moved[i])
            doc.RenameGroup(KeyPath(parked(i)), targets[i]);

    // The count covers every group in the list, records that are not usable included, since those
    // are numbered too.
    doc.Write(base, "numKeys", wxString(std::to_string(list.size())));
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].changed)
            continue;
        // By now the groups have their final names, so the path is built from the target. Using
        // `original` here would write to a name that may belong to another group.
        const wxString path = KeyPath(targets[i]);
        for (const auto& e : list[i].entries)
            doc.Write(path, e.first, e.second);
    }
}

// A changed group's entries for [SealedKeys]: its password entry gives way
// to the sealed value of its record.
[[nodiscard]] bool SealGroup(RawGroup& g, const KdfKey& key)
{
    static const wxString passwordEntry(kKeyPasswordEntry), sealedEntry(kSealedEntry);
    // Works from `g.record`, not from the entries, so a caller that changes a key has to update
    // the record as well, as Edit does.
    SecretString secret;
    SecretFromText(g.record.password, secret);
    wxString sealed;
    const SealResult r = SealSecret(key, g.record.name, g.record.type, secret, sealed);
    if (!r.ok()) {
        wxLogError(_("Could not seal the key %s: %s"), g.record.name, r.detail);
        return false;
    }
    for (size_t i = 0; i < g.entries.size(); ++i)
        if (g.entries[i].first.CmpNoCase(passwordEntry) == 0) {
            // The characters are overwritten before the entry is erased, because erasing alone
            // would free the memory with the password still in it. The entry itself must go, or
            // WriteGroups would store the password beside its sealed form.
            WipeText(g.entries[i].second);
            g.entries.erase(g.entries.begin() + i);
            break;
        }
    g.Set(sealedEntry, sealed);
    return true;
}

// The entries of `g` (name, type and password) with the password wiped, for a group no longer kept.
void WipeEntries(RawGroup& g)
{
    for (auto& e : g.entries)
        WipeText(e.second);
}

} // namespace

// The limit counts bytes of UTF-8, not characters. With 16 bytes, eight letters "é" of two bytes
// each just fit, and nine do not.
bool KeyNameFits(const wxString& name)
{
    return name.utf8_str().length() <= kMaxKeyNameBytes;
}

// The cut can fall inside a character: 15 ASCII letters followed by "é" are 17 bytes, and the 16
// that remain end in half a letter. The result is therefore kept as bytes and compared as bytes,
// and not turned back into a wxString.
std::string StoredKeyName(const wxString& name)
{
    const std::string utf8 = name.utf8_string();
    return utf8.substr(0, kMaxKeyNameBytes);
}

bool KeyFitsStoredName(const wxString& name, const std::string& stored)
{
    return StoredKeyName(name) == stored;
}

// `*text` is written only on success. On failure the reason goes to the log and the caller gets no
// more than false, which is why Create returns a change without a message.
bool GenerateKeyText(wxString* text)
{
    SecretBytes<kKeyBytes> raw;
    wxString error;
    bool setupFailed = false;
    if (!RandomBytes(raw.data(), raw.size(), &error, &setupFailed)) {
        if (setupFailed)
            wxLogError(_("Error setting up PRNG, err = %s"), error);
        else
            wxLogError(_("Error reading PRNG for key"));
        return false;
    }
    *text = EncodeBase64(raw.data(), raw.size());
    return true;
}

// The decoded bytes are thrown away; what counts is whether the text decodes as a key. Both copies
// are held in the secret types rather than in plain strings.
bool IsKeyText(const wxString& text)
{
    SecretBytes<kKeyTextBytes> key;
    SecretString bytes;
    bytes.bytes = text.utf8_string();
    return DecodeKeyText(bytes.bytes, key.data());
}

namespace {

// The names of a set of records, for the name rule in constant time.
class NameRule {
public:
    // Both sets are built once, so checking many names, as Import does, does not walk the whole
    // keychain for each of them.
    explicit NameRule(const std::vector<KeyRecord>& existing)
    {
        for (const KeyRecord& r : existing)
            Add(r.name);
    }
    void Add(const wxString& name)
    {
        names_.insert(name.ToStdWstring());
        stored_.insert(StoredKeyName(name));
    }
    KeyRefusal Check(const wxString& name) const
    {
        // The order decides which reason the user sees. An exact duplicate is reported as such
        // even when it is also too long. A name that reaches the last test fits in full, so it can
        // clash there only with a longer existing name: "0123456789abcdef" is refused when
        // "0123456789abcdef-old" exists.
        if (name.empty())
            return KeyRefusal::EmptyName;
        if (names_.count(name.ToStdWstring()))
            return KeyRefusal::NotUnique;
        if (!KeyNameFits(name))
            return KeyRefusal::NameTooLong;
        // Vault files keep 16 bytes of the name: two keys must differ in them.
        if (stored_.count(StoredKeyName(name)))
            return KeyRefusal::SameStart;
        return KeyRefusal::None;
    }

private:
    std::unordered_set<std::wstring> names_;
    std::unordered_set<std::string> stored_;
};

} // namespace

// The name is judged before the password, so a key with both faults is refused for its name.
KeyRefusal CheckNewKey(const std::vector<KeyRecord>& existing, const KeyRecord& key)
{
    const KeyRefusal name = NameRule(existing).Check(key.name);
    if (name != KeyRefusal::None)
        return name;
    return CheckKeyPassword(key);
}

// Edit calls this directly, since an edit leaves the name alone. It looks at password-based keys
// only; the text of a generated key is not examined here.
KeyRefusal CheckKeyPassword(const KeyRecord& key)
{
    if (key.type == KeyPasswordBased && key.password.empty())
        return KeyRefusal::EmptyPassword;
    return KeyRefusal::None;
}

bool SameCipherKey(const KeyRecord& a, const KeyRecord& b)
{
    // Equal type and text give equal keys, so the derivation is spared. Records that differ may
    // still lead to the same bytes and have to be derived to find out.
    if (a.type == b.type && a.password == b.password)
        return true;
    CipherKey x, y;
    // Declared after the keys, the wipers are destroyed before them, so the keys are overwritten
    // on each way out, the early return included.
    WipeOnExit<CipherKey> wipeX(x), wipeY(y);
    wxString error;
    // A key that cannot be derived counts as different, and the error text is dropped.
    if (!DeriveCipherKey(a, x, &error) || !DeriveCipherKey(b, y, &error))
        return false;
    return x == y;
}

bool KeyStore::Load()
{
    ConfigDocument doc;
    bool exists = false;
    read_ = ReadConfigDocument(path_, &doc, &exists);
    // On a failed read the records, the state and the problems from the last good load stay as
    // they were; only `read_` tells of the failure.
    if (!read_.ok())
        return false;
    existed_ = exists;
    badLine_ = read_.badLine;
    Groups groups;
    wxString damaged;
    if (HasSeal(doc)) {
        KeychainSeal seal;
        // An unreadable seal and a missing key have the same effect: the groups are read without a
        // key, and the keychain is Locked with its names listed and its passwords empty.
        const bool haveKey = ReadSeal(doc, seal).ok() && FindUnlockedKey(path_, seal, groups.key);
        bool opened = true;
        groups.list = ReadGroups(doc, kSealedKeysGroup, true, haveKey ? &groups.key : nullptr, &opened);
        if (!opened) {
            // A value changed since the keychain was unlocked: nothing of it is used.
            groups.list = ReadGroups(doc, kSealedKeysGroup, true);
            damaged = wxString::Format(_("The keychain %s: %s"), path_, WrongPassphraseText());
        }
        state_ = haveKey && opened ? Protection::Unlocked : Protection::Locked;
    } else {
        groups.list = ReadGroups(doc);
        state_ = Protection::None;
    }
    // Adopt clears `problems_`, so the two general messages can only be added afterwards. Each is
    // put at the front, which leaves the read-only message first, then the damaged one, then the
    // single records.
    Adopt(groups);
    if (!damaged.empty())
        problems_.insert(problems_.begin(), damaged);
    if (read_.fault.any())
        problems_.insert(problems_.begin(), KeychainReadOnlyMessage(read_));
    return true;
}

KeyStore::~KeyStore()
{
    WipeRecords();
}

// The passwords are overwritten before `clear` frees the records.
void KeyStore::WipeRecords()
{
    for (KeyRecord& r : records_)
        WipeText(r.password);
    records_.clear();
}

// The records stay, with name and type, so the key list can still show them and pointers from
// FindKey remain valid; only the passwords go. Once the state is Locked, Transact and
// ExportChecked refuse to work.
void KeyStore::Lock()
{
    LockKeychain(path_);
    if (state_ != Protection::None) {
        for (KeyRecord& r : records_)
            WipeText(r.password);
        state_ = Protection::Locked;
    }
}

// Replaces the records and the problems as a whole. Pointers handed out by FindKey or Candidates
// before this call are no longer valid, and each saved change ends here.
void KeyStore::Adopt(const Groups& groups)
{
    WipeRecords();
    records_ = Usable(groups.list);
    problems_.clear();
    for (const RawGroup& g : groups.list)
        if (!g.usable)
            problems_.push_back(wxString::Format(
                _("The keychain %s holds a record that is no usable key, kept as it is: %s"), path_, g.problem));
}

// Adopt builds the same messages again after each load or change. The texts already handed out are
// remembered in `reported_`, so the same text is returned once in the life of the store.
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

// Compares exactly, letter case included, and returns the first match or -1.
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

// Exact matches come first, so a caller that tries the keys in turn starts with the likeliest.
// Only a stored name of the full 16 bytes can have been cut: "home" finds just "home", while
// "0123456789abcdef" also finds "0123456789abcdef-old". The pointers last until the records are
// replaced.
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

// The one path for creating, editing, removing and importing keys. `change` works on groups read
// afresh inside the file transaction, not on `records_`, so changes made by other programs since
// the last load are respected. It returns false to give up, with the reason in its KeyMessage. The
// store's own records and state follow only once the file is saved.
KeyChange KeyStore::Transact(const std::function<bool(Groups&, KeyMessage*)>& change)
{
    KeyChange result;
    if (state_ == Protection::Locked) {
        result.status = ConfigStatus::Abandoned;
        result.message = KeychainLockedMessage();
        return result;
    }
    KeyMessage refusal;
    Groups after;
    bool locked = false;
    const ConfigResult r = ChangeConfigDocument(
        path_,
        [&](ConfigDocument& doc, bool) {
            // The seal is looked up in the document at hand, not in `state_`: the keychain may
            // have become protected or plain since it was loaded, and this decides both where the
            // groups are read and how they are written.
            Groups groups;
            if (HasSeal(doc)) {
                // Protected, maybe by another program since the last read: a
                // key is written sealed, or not at all.
                KeychainSeal seal;
                if (!ReadSeal(doc, seal).ok() || !FindUnlockedKey(path_, seal, groups.key)) {
                    locked = true;
                    refusal = KeychainLockedMessage();
                    return false;
                }
                bool opened = true;
                groups.sealed = true;
                groups.list = ReadGroups(doc, kSealedKeysGroup, true, &groups.key, &opened);
                if (!opened) {
                    refusal = {KeychainLockedMessage().caption, WrongPassphraseText()};
                    return false;
                }
            } else {
                groups.list = ReadGroups(doc);
            }
            // The names have to be collected before `change` runs, because a removed group is gone
            // from the list afterwards and WriteGroups could no longer tell that it is to be
            // deleted.
            std::vector<wxString> before;
            for (const RawGroup& g : groups.list)
                before.push_back(g.original);
            if (!change(groups, &refusal))
                return false;
            // Sealing has to come between the change and WriteGroups: new and edited groups carry
            // their password in the clear until here. Groups that did not change keep their sealed
            // value as read. If one cannot be sealed, nothing is written, and the log has the
            // reason.
            if (groups.sealed) {
                for (RawGroup& g : groups.list)
                    if (g.changed && g.usable && !SealGroup(g, groups.key))
                        return false;
            }
            WriteGroups(doc, groups.list, before, groups.sealed ? kSealedKeysGroup : kKeyManagerGroup);
            for (RawGroup& g : groups.list)
                g.changed = false;
            // Kept outside the callback, and adopted only when the whole change was saved, so a
            // failed write leaves the store's records as they were.
            after = std::move(groups);
            return true;
        },
        KeychainChangeOptions(existed_));
    result.status = r.status;
    if (r.ok()) {
        result.saved = true;
        existed_ = true;
        badLine_ = 0;
        state_ = after.sealed ? Protection::Unlocked : Protection::None;
        Adopt(after);
        return result;
    }
    // No key fits the seal now in the file, so the passwords held from the earlier load are wiped
    // too, and the store shows the keychain as locked.
    if (locked) {
        for (KeyRecord& rec : records_)
            WipeText(rec.password);
        state_ = Protection::Locked;
    }
    // Abandoned means that the callback itself gave up, and `refusal` has the reason. Any other
    // status comes from the file, and its message is made from the result.
    result.message = r.status == ConfigStatus::Abandoned ? refusal : KeychainFailure(r);
    if (r.status == ConfigStatus::Faulty)
        badLine_ = r.badLine;
    return result;
}

KeyChange KeyStore::Create(const wxString& name, int type, const wxString& password)
{
    KeyRecord record;
    record.name = name;
    // Any type but password-based becomes a generated key, so 5 is stored as 1. The `password`
    // argument is then ignored and fresh key text takes its place.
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
        // Checked against the keys just read from the file, so a name that another program added
        // since the last load is refused too.
        const KeyRefusal why = CheckNewKey(Usable(groups.list), record);
        if (why != KeyRefusal::None) {
            *refusal = RefusalMessage(why, record.name, false);
            return false;
        }
        groups.list.push_back(NewGroup(record));
        return true;
    });
}

// `before` has to be the record as the caller last saw it. The stored key is found by comparing
// all of it, and an edit based on an outdated view is refused. The name cannot be changed this
// way: `after.name` serves only for the message.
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
        // Entries and record are changed together: the entries are what a plain keychain writes,
        // the record is what SealGroup seals and Adopt shows. In a protected keychain the password
        // entry added here is replaced by its sealed value before anything is written.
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
        // Erasing from the list is enough. WriteGroups finds the group's old name without an
        // owner, deletes it and moves the later groups down by one.
        groups.list.erase(groups.list.begin() + i);
        return true;
    });
}

// Reports in parts: `unreadable` when the file cannot be read, `skipped` for records that are no
// key, `refused` for names the keychain cannot take, and `added` for keys that were saved. A file
// that does not exist gives an empty result, which the caller has to tell apart.
KeyStore::ImportResult KeyStore::Import(const wxString& path)
{
    ImportResult result;
    std::vector<RawGroup> offered;
    ConfigFault first;
    {
        ConfigDocument file;
        bool exists = false;
        const ConfigResult read = ReadConfigDocument(path, &file, &exists);
        if (!read.ok()) {
            result.unreadable = KeyFileFailure(read);
            return result;
        }
        if (!exists)
            return result;
        // The groups are copied out and the document closed before the keychain transaction
        // starts. Only plain key groups are looked for, not sealed ones.
        offered = ReadGroups(file);
        first = file.Fault();
    }
    wxString skipped;
    for (const RawGroup& g : offered)
        if (!g.usable)
            skipped += (skipped.empty() ? "" : ", ") + g.problem;
    // A fault outside the key records may hide one: it is named too.
    if (first.any() && !offered.empty() && std::none_of(offered.begin(), offered.end(),
                                    [&](const RawGroup& g) { return g.problem.Contains(FaultLineText(first)); }))
        skipped = FaultLineText(first) + (skipped.empty() ? "" : ", ") + skipped;
    if (!skipped.empty())
        result.skipped = SkippedRecordsMessage(path, skipped);
    // With nothing usable on offer, the keychain is not opened for a change at all.
    if (std::none_of(offered.begin(), offered.end(), [](const RawGroup& g) { return g.usable; }))
        return result;

    result.change = Transact([&](Groups& groups, KeyMessage*) {
        // The lists start empty on each run of the callback, so they describe that run alone.
        result.added.clear();
        result.refused.clear();
        result.refusedNames.clear();
        NameRule present(Usable(groups.list));
        groups.list.reserve(groups.list.size() + offered.size());
        for (const RawGroup& g : offered) {
            if (!g.usable)
                continue;
            // An imported key keeps its text as it is, an empty password too.
            const KeyRefusal why = present.Check(g.record.name);
            if (why != KeyRefusal::None) {
                result.refused.push_back(RefusalMessage(why, g.record.name, true));
                result.refusedNames.push_back(g.record.name);
                continue;
            }
            groups.list.push_back(NewGroup(g.record));
            // Each accepted name counts at once for those that follow. If the file holds "home"
            // twice, the first is added and the second refused as not unique.
            present.Add(g.record.name);
            result.added.push_back(g.record.name);
        }
        // When every key was refused, false leaves the keychain file unwritten. The change then
        // counts as abandoned with an empty message, and the reasons are in `refused`.
        return !result.added.empty();
    });
    // The names were collected before the write. If it failed, none of them is in the keychain, so
    // none may be reported as added. The refusals stay.
    if (!result.change.saved)
        result.added.clear();
    return result;
}

// Returns whether the file was placed. `error` may be null; otherwise it receives 0 or the
// system's error number.
bool KeyStore::Export(const KeyRecord& record, const wxString& path, bool replace, int* error)
{
    // The file holds this one key and nothing else, written unseen and
    // owner-only, then put in place: over an existing file only when the
    // user agreed to replace it.
    std::unique_ptr<wxFileConfig> file = ParseConfig(wxString());
    file->Write(kNumKeysKey, 1L);
    file->Write(KeyTypeKey(0), static_cast<long>(record.type));
    file->Write(KeyNameKey(0), record.name);
    file->Write(KeyPasswordKey(0), record.password);
    SecretString text;
    {
        // The UTF-8 buffer is copied into the secret string first and overwritten after; the other
        // way round the file would be filled with wiped bytes.
        const wxString config = ConfigText(*file);
        const wxScopedCharBuffer utf8 = config.utf8_str();
        text.bytes.assign(utf8.data(), utf8.length());
        Wipe(const_cast<char*>(utf8.data()), utf8.length());  // it held the key's text
    }
    file.reset();

    AtomicOutput out;
    if (!replace)
        out.RefuseExisting();
    int err = 0;
    // Each step runs only if the one before it succeeded, so `err` belongs to the first failure.
    // Place comes last, after the data is written and synced, so the target name does not appear
    // with half a key in it.
    const bool saved = out.Create(path, &err)
                       && WriteFull(out.fd(), reinterpret_cast<const unsigned char*>(text.bytes.data()),
                                    text.bytes.size(), &err)
                       && out.Sync(&err) && out.Place(&err);
    // EEXIST is not logged, since it is the expected answer when replacing was not agreed to; the
    // caller learns of it through `*error` and can ask the user.
    if (!saved && err != EEXIST)
        wxLogInfo(_("Could not save the key file %s (%s)"), path, SysText(err));
    if (error)
        *error = saved ? 0 : err;
    return saved;
}

// A locked keychain has records without passwords, and exporting one would write a file with an
// empty key, so the state is tested first. An empty message means only that the keychain was not
// locked: whether the file was written is in `*saved`, and the reason for a failure in `*err`.
KeyMessage KeyStore::ExportChecked(const KeyRecord& record, const wxString& path, bool replace, int* err,
                                   bool* saved) const
{
    *saved = false;
    if (state_ == Protection::Locked)
        return KeychainLockedMessage();
    *saved = Export(record, path, replace, err);
    return {};
}

namespace {

// A refusal of a protection change, as a KeyChange.
KeyChange Refused(const KeyMessage& message)
{
    KeyChange change;
    change.status = ConfigStatus::Abandoned;
    change.message = message;
    return change;
}

// The detail goes to the log and into the returned message as well.
KeyMessage SealFailure(const SealResult& r)
{
    wxLogError(_("Could not make the keychain's seal: %s"), r.detail);
    return {KeychainLockedMessage().caption, r.detail};
}

// A new seal and its key for `passphrase`, at the cost of a new seal.
[[nodiscard]] bool NewSeal(const SecretString& passphrase, KeychainSeal& seal, KdfKey& key,
                           KeyMessage* failure)
{
    // The empty passphrase is refused first, before any time goes into finding a cost or deriving
    // a key. On each failure `*failure` is filled, and `seal` and `key` must not be used.
    if (passphrase.bytes.empty()) {
        *failure = {ProtectKeychainCaption(), EmptyPassphraseText()};
        return false;
    }
    ScryptCost cost;
    const KdfResult costed = NewSealCost(cost);
    if (!costed.ok()) {
        *failure = SealFailure({SealStatus::Failed, wxString::FromUTF8(costed.detail)});
        return false;
    }
    const SealResult made = CreateSeal(passphrase, cost, seal, key);
    if (!made.ok()) {
        *failure = SealFailure(made);
        return false;
    }
    return true;
}

// The groups' lines as read, for WriteGroups to keep what it does not change.
std::vector<wxString> Originals(const std::vector<RawGroup>& groups)
{
    std::vector<wxString> lines;
    lines.reserve(groups.size());
    for (const RawGroup& g : groups)
        lines.push_back(g.original);
    return lines;
}

// The groups as written, none of them changed any more, kept in `into`.
void Settle(std::vector<RawGroup>& groups, std::vector<RawGroup>& into)
{
    for (RawGroup& g : groups)
        g.changed = false;
    into = std::move(groups);
}

// What a protection change came to: saved, or the refusal the transaction
// gave up with, or the keychain file's failure.
KeyChange ProtectionChange(const ConfigResult& r, const KeyMessage& refusal)
{
    KeyChange result;
    result.status = r.status;
    result.saved = r.ok();
    if (!r.ok())
        result.message = r.status == ConfigStatus::Abandoned ? refusal : KeychainFailure(r);
    return result;
}

// The unsealed groups of a protected document, opened with this process's
// key; false (and `refusal`) when it is not protected, not unlocked here or
// a value does not open.
[[nodiscard]] bool OpenSealed(const ConfigDocument& doc, const wxString& path, std::vector<RawGroup>& list,
                              KdfKey& key, KeyMessage* refusal, bool* locked)
{
    if (!HasSeal(doc)) {
        *refusal = NotProtectedMessage();
        return false;
    }
    KeychainSeal seal;
    if (!ReadSeal(doc, seal).ok() || !FindUnlockedKey(path, seal, key)) {
        *locked = true;
        *refusal = KeychainLockedMessage();
        return false;
    }
    bool opened = true;
    list = ReadGroups(doc, kSealedKeysGroup, true, &key, &opened);
    if (!opened) {
        *refusal = {KeychainLockedMessage().caption, WrongPassphraseText()};
        return false;
    }
    return true;
}

} // namespace

// Seals the usable keys and removes their plain groups in one file transaction, so the file goes
// from all plain to all sealed in a single step. The key is kept for this process, and the state
// changed, only after the file is saved.
KeyChange KeyStore::Protect(const SecretString& passphrase)
{
    if (state_ != Protection::None)
        return Refused(AlreadyProtectedMessage());
    // A keychain read with a bad line is only read, so protection is refused before the slow
    // derivation.
    if (badLine_)
        return Refused({KeychainLockedMessage().caption, KeychainReadOnlyMessage(read_)});
    KeychainSeal seal;
    KdfKey key;
    KeyMessage refusal;
    // The slow part, the derivation, comes before the keychain is locked.
    if (!NewSeal(passphrase, seal, key, &refusal))
        return Refused(refusal);
    Groups after;
    after.sealed = true;
    const ConfigResult r = ChangeConfigDocument(
        path_,
        [&](ConfigDocument& doc, bool) {
            // `state_` dates from the last load. Another program may have protected the keychain
            // since then, and sealing it again under a second seal must not happen.
            if (HasSeal(doc)) {
                refusal = AlreadyProtectedMessage();
                return false;
            }
            std::vector<RawGroup> plain = ReadGroups(doc);
            const std::vector<wxString> before = Originals(plain);
            // Usable keys move to [SealedKeys]; a record that is no key stays as it is.
            std::vector<RawGroup> keep, sealed;
            // With Key0 and Key2 usable and Key1 broken, `keep` holds Key1 alone and `sealed` the
            // other two. WriteGroups then deletes the plain Key0 and Key2 and renumbers Key1 to
            // Key0, while the sealed keys become Key0 and Key1 of their own section.
            for (RawGroup& g : plain) {
                if (!g.usable) {
                    keep.push_back(std::move(g));
                    continue;
                }
                RawGroup s = NewGroup(g.record);
                // The new group has its own copy of the record by now, so the plain entries can be
                // overwritten before they are dropped.
                WipeEntries(g);
                if (!SealGroup(s, key))
                    return false;
                sealed.push_back(std::move(s));
            }
            WriteGroups(doc, keep, before);
            WriteSeal(doc, seal);
            // Whatever an earlier protection left in this section goes first. The sealed groups
            // are then all new, which is why the list of earlier names passed next is empty.
            doc.DeleteGroup(kSealedKeysGroup);
            WriteGroups(doc, sealed, {}, kSealedKeysGroup);
            Settle(sealed, after.list);
            return true;
        },
        KeychainChangeOptions(existed_));
    KeyChange result = ProtectionChange(r, refusal);
    if (!result.saved)
        return result;
    KeepUnlockedKey(path_, seal, key);
    existed_ = true;
    state_ = Protection::Unlocked;
    Adopt(after);
    return result;
}

// The keychain has to be unlocked already: the values are opened with the key this process holds,
// then sealed with the new one. Seal and values change in one transaction, since a new seal above
// old values, or the reverse, could not be opened.
KeyChange KeyStore::ChangePassphrase(const SecretString& next)
{
    if (state_ != Protection::Unlocked)
        return Refused(NotUnlockedMessage(state_));
    KeychainSeal seal;
    KdfKey key;
    KeyMessage refusal;
    if (!NewSeal(next, seal, key, &refusal))
        return Refused(refusal);
    Groups after;
    after.sealed = true;
    bool locked = false;
    const ConfigResult r = ChangeConfigDocument(
        path_,
        [&](ConfigDocument& doc, bool) {
            std::vector<RawGroup> list;
            KdfKey old;
            if (!OpenSealed(doc, path_, list, old, &refusal, &locked))
                return false;
            const std::vector<wxString> before = Originals(list);
            // `key` is the new key and `old` the one the list was opened with. SealGroup marks
            // each group as changed, so WriteGroups writes every resealed value over its
            // predecessor.
            for (RawGroup& g : list)
                if (g.usable && !SealGroup(g, key))
                    return false;
            WriteSeal(doc, seal);
            WriteGroups(doc, list, before, kSealedKeysGroup);
            Settle(list, after.list);
            return true;
        },
        KeychainChangeOptions(true));
    KeyChange result = ProtectionChange(r, refusal);
    if (!result.saved) {
        if (locked)  // another program changed the passphrase: this process's key is stale
            Lock();
        return result;
    }
    // Comes after the save, so that a failed change leaves this process with the key that still
    // fits the file.
    KeepUnlockedKey(path_, seal, key);
    state_ = Protection::Unlocked;
    Adopt(after);
    return result;
}

// The reverse of Protect: opens the sealed keys, writes them as plain groups and removes the seal,
// all in one transaction.
KeyChange KeyStore::Unprotect()
{
    if (state_ != Protection::Unlocked)
        return Refused(NotUnlockedMessage(state_));
    KeyMessage refusal;
    Groups after;
    bool locked = false;
    const ConfigResult r = ChangeConfigDocument(
        path_,
        [&](ConfigDocument& doc, bool) {
            std::vector<RawGroup> sealed;
            KdfKey key;
            if (!OpenSealed(doc, path_, sealed, key, &refusal, &locked))
                return false;
            // The plain section may still hold records that Protect left there as no usable key.
            // They come first and the opened keys follow: with one such record as Key0, two opened
            // keys become Key1 and Key2.
            std::vector<RawGroup> plain = ReadGroups(doc);
            const std::vector<wxString> before = Originals(plain);
            for (const RawGroup& g : sealed)
                if (g.usable)
                    plain.push_back(NewGroup(g.record));
            doc.DeleteGroup(kProtectionGroup);
            doc.DeleteGroup(kSealedKeysGroup);
            WriteGroups(doc, plain, before);
            Settle(plain, after.list);
            return true;
        },
        KeychainChangeOptions(true));
    KeyChange result = ProtectionChange(r, refusal);
    if (!result.saved) {
        if (locked)
            Lock();
        return result;
    }
    // The process's key for this path has no further use. Lock is not called here, as the store
    // ends up unprotected rather than locked, with its records readable.
    LockKeychain(path_);
    state_ = Protection::None;
    Adopt(after);
    return result;
}

// Makes a name fit for one line of output. The backslash is doubled so that an escape can be told
// from the same characters typed in a name: a line feed shows as \n, a typed backslash and n as
// \\n.
wxString PrintableName(const wxString& name)
{
    wxString out;
    out.reserve(name.length());
    for (const wxUniChar c : name) {
        // Line feed, tab and carriage return have to be tested before the range below 0x20, which
        // would catch them too. The other control characters are shown by number, so 0x1b becomes
        // \x{1b}; the Unicode line and paragraph separators 0x2028 and 0x2029 are treated the same
        // way, because they too can break a line.
        const unsigned v = c.GetValue();
        if (v == '\\')
            out += "\\\\";
        else if (v == '\n')
            out += "\\n";
        else if (v == '\t')
            out += "\\t";
        else if (v == '\r')
            out += "\\r";
        else if (v < 0x20 || (v >= 0x7f && v < 0xa0) || v == 0x2028 || v == 0x2029)
            out += wxString::Format("\\x{%x}", v);
        else
            out += c;
    }
    return out;
}

} // namespace fx
