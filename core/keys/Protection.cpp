// SPDX-License-Identifier: Apache-2.0
#include "core/keys/Protection.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/config/KeychainKeys.h"
#include "core/config/SharedConfig.h"
#include "core/keys/LoginKeyring.h"
#include "core/keys/SealedKeys.h"

namespace fx {

namespace {

// A derived key with the seal it was derived for, so that a lookup can tell whether the key still
// belongs to the seal now on disk.
struct UnlockedKey {
    KeychainSeal seal;
    KdfKey key;
};

std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keys unlocked in this process, by PathKey. Hold Mutex() for as long as the map or an entry of it
// is in use.
std::map<std::wstring, std::unique_ptr<UnlockedKey>>& Unlocked()
{
    static std::map<std::wstring, std::unique_ptr<UnlockedKey>> keys;
    return keys;
}

// One name per file, however the path is spelt.
std::wstring PathKey(const wxString& path)
{
    // A relative path is resolved against the current directory: in /home/u, with that as home,
    // "a/../k" and "~/k" both become "/home/u/k".
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    return name.GetFullPath().ToStdWstring();
}

} // namespace

// The group's presence is enough. A keychain whose seal does not decode therefore still counts as
// protected, and KeychainProtection reports it Locked instead of None.
bool HasSeal(const ConfigDocument& doc)
{
    return doc.HasGroup(kProtectionGroup);
}

SealResult ReadSeal(const ConfigDocument& doc, KeychainSeal& seal)
{
    SealEntries entries;
    for (const auto& item : doc.Items(kProtectionGroup))
        entries[item.first] = item.second;
    return DecodeSeal(entries, seal);
}

void WriteSeal(ConfigDocument& doc, const KeychainSeal& seal)
{
    const SealEntries entries = EncodeSeal(seal);
    // In the order a reader expects them, as the layout shows.
    for (const char* entry : {kProtectionKdfEntry, kProtectionNEntry, kProtectionREntry, kProtectionPEntry,
                              kProtectionSaltEntry, kProtectionCheckEntry})
        doc.Write(kProtectionGroup, entry, entries.at(entry));
}

bool SameSeal(const KeychainSeal& a, const KeychainSeal& b)
{
    return a.kdf.cost == b.kdf.cost && a.kdf.salt == b.kdf.salt && a.check == b.check;
}

// A kept key counts only while its seal equals the one given, so after a passphrase change made
// elsewhere the old key is not found. The bytes are copied under the lock, since another thread
// may erase the entry right after; on false `key` is untouched.
bool FindUnlockedKey(const wxString& path, const KeychainSeal& seal, KdfKey& key)
{
    std::lock_guard<std::mutex> lock(Mutex());
    const auto it = Unlocked().find(PathKey(path));
    if (it == Unlocked().end() || !SameSeal(it->second->seal, seal))
        return false;
    key.bytes = it->second->key.bytes;
    return true;
}

void KeepUnlockedKey(const wxString& path, const KeychainSeal& seal, const KdfKey& key)
{
    auto kept = std::make_unique<UnlockedKey>();
    kept->seal = seal;
    kept->key.bytes = key.bytes;
    std::lock_guard<std::mutex> lock(Mutex());
    Unlocked()[PathKey(path)] = std::move(kept);  // the one replaced wipes its key
}

KeyMessage NotUnlockedMessage(Protection state)
{
    return state == Protection::None ? NotProtectedMessage() : KeychainLockedMessage();
}

// Call once the file is at `to`, because its protection is read there. False means that a
// remembered passphrase could not be stored under the new path; the old item is then kept.
bool KeychainMoved(const wxString& from, const wxString& to)
{
    {
        // This scope must end before KeychainProtection below, which takes the same non-recursive
        // mutex through FindUnlockedKey and would deadlock.
        std::lock_guard<std::mutex> lock(Mutex());
        auto& keys = Unlocked();
        auto it = keys.find(PathKey(from));
        if (it != keys.end()) {
            std::unique_ptr<UnlockedKey> moved = std::move(it->second);
            keys.erase(it);
            keys[PathKey(to)] = std::move(moved);  // one kept for `to` before is replaced, its key wiped
        }
    }
    if (KeychainProtection(to) == Protection::None)
        return true;  // a plain keychain has nothing remembered
    SecretString remembered;
    // Nothing remembered and an unavailable keyring both end here as success: there is no
    // passphrase at hand to move.
    if (!LookUpPassphrase(from, remembered).ok())
        return true;
    if (!RememberPassphrase(to, remembered).ok())
        return false;
    (void)ForgetPassphrase(from);  // nothing left to lose: the new path holds it
    return true;
}

void ForgetUnlockedKey(const wxString& path)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Unlocked().erase(PathKey(path));
}

void SecretFromText(const wxString& text, SecretString& out)
{
    if (!out.bytes.empty())
        Wipe(&out.bytes[0], out.bytes.size());
    out.bytes.clear();
    // Four bytes is the longest UTF-8 form of a character, so the string does not reallocate while
    // it grows and leave part of the secret in a freed buffer.
    out.bytes.reserve(text.length() * 4);
    for (const wxUniChar c : text) {
        const unsigned v = c.GetValue();
        if (v < 0x80) {
            out.bytes += static_cast<char>(v);
        } else if (v < 0x800) {
            out.bytes += static_cast<char>(0xc0 | (v >> 6));
            out.bytes += static_cast<char>(0x80 | (v & 0x3f));
        } else if (v < 0x10000) {
            // For example U+20AC becomes e2 82 ac.
            out.bytes += static_cast<char>(0xe0 | (v >> 12));
            out.bytes += static_cast<char>(0x80 | ((v >> 6) & 0x3f));
            out.bytes += static_cast<char>(0x80 | (v & 0x3f));
        } else {
            out.bytes += static_cast<char>(0xf0 | (v >> 18));
            out.bytes += static_cast<char>(0x80 | ((v >> 12) & 0x3f));
            out.bytes += static_cast<char>(0x80 | ((v >> 6) & 0x3f));
            out.bytes += static_cast<char>(0x80 | (v & 0x3f));
        }
    }
}

wxString TextFromSecret(const SecretString& secret)
{
    wxString text;
    text.reserve(secret.bytes.size());
    const std::string& s = secret.bytes;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the top bits and the number of bytes that follow. For e2 82 ac, v
        // starts as 2 with two more to come, then becomes 0x82 and 0x20ac.
        unsigned v = b;
        size_t more = 0;
        if (b >= 0xf0 && b < 0xf8) {
            v = b & 0x07;
            more = 3;
        } else if (b >= 0xe0) {
            v = b & 0x0f;
            more = 2;
        } else if (b >= 0xc0) {
            v = b & 0x1f;
            more = 1;
        }
        if (i + more >= s.size()) {  // cut short: sealed secrets are whole UTF-8, so never here
            v = 0xfffd;
            more = s.size() - i - 1;
        } else {
            for (size_t k = 1; k <= more; ++k)
                v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        }
        text += wxUniChar(v);
        i += more + 1;
    }
    return text;
}

void WipeText(wxString& text)
{
    if (!text.empty())
        Wipe(const_cast<wxStringCharType*>(text.wx_str()), text.length() * sizeof(wxStringCharType));
    text.clear();
}

// Tries the key on each complete sealed record and stops at the first that does not open. With no
// sealed records the result is true, so the seal's own check has to come first, as in
// UnlockKeychain.
bool AllSealedOpen(const ConfigDocument& doc, const KdfKey& key)
{
    const wxString base(kSealedKeysGroup);
    for (const wxString& group : doc.Subgroups(kSealedKeysGroup)) {
        const wxString path = base + "/" + group;
        wxString name, sealed, type;
        if (!doc.Read(path, kKeyNameEntry, &name) || !doc.Read(path, kSealedEntry, &sealed))
            continue;  // no key: the store reports it
        long t = 0;
        // A missing type, or one that is not a whole number such as "12x", is taken as 0.
        if (doc.Read(path, kKeyTypeEntry, &type) && !type.ToLong(&t))
            t = 0;
        SecretString secret;
        if (!UnsealSecret(key, name, static_cast<int>(t), sealed, secret).ok())
            return false;
    }
    return true;
}

// The key is kept only after the seal and then all complete sealed records have opened with it, so
// a failure at any step leaves an earlier kept key as it was.
KeyMessage UnlockKeychain(const wxString& keychainPath, const SecretString& passphrase)
{
    ConfigDocument doc;
    bool exists = false;
    const ConfigResult read = ReadConfigDocument(keychainPath, &doc, &exists);
    if (!read.ok())
        return KeychainReadFailure(read);
    if (!exists || !HasSeal(doc))
        return NotProtectedMessage();
    // One answer for a seal that does not decode, a passphrase that does not open it and a record
    // that does not unseal; a failed derivation is also logged.
    const KeyMessage wrong {_("Keychain Locked"), WrongPassphraseText()};
    KeychainSeal seal;
    if (!ReadSeal(doc, seal).ok())
        return wrong;
    KdfKey key;
    const SealResult opened = OpenSeal(passphrase, seal, key);
    if (!opened.ok()) {
        if (opened.status == SealStatus::Failed)
            wxLogError(_("Could not derive the keychain's key: %s"), opened.detail);
        return wrong;
    }
    if (!AllSealedOpen(doc, key))
        return wrong;
    KeepUnlockedKey(keychainPath, seal, key);
    return {};
}

// Drops the key held in this process; a passphrase remembered in the login keyring stays there.
void LockKeychain(const wxString& keychainPath)
{
    ForgetUnlockedKey(keychainPath);
}

// A missing or unreadable file reports None, so None alone does not prove that a plain keychain
// exists.
Protection KeychainProtection(const wxString& keychainPath)
{
    ConfigDocument doc;
    bool exists = false;
    if (!ReadConfigDocument(keychainPath, &doc, &exists).ok() || !exists || !HasSeal(doc))
        return Protection::None;
    KeychainSeal seal;
    KdfKey key;
    if (ReadSeal(doc, seal).ok() && FindUnlockedKey(keychainPath, seal, key))
        return Protection::Unlocked;
    return Protection::Locked;
}

// An unavailable keyring gives false too, the same as nothing remembered.
bool PassphraseRemembered(const wxString& keychainPath)
{
    SecretString passphrase;
    return LookUpPassphrase(keychainPath, passphrase).ok();
}

KdfResult NewSealCost(ScryptCost& cost)
{
    if (const char* value = std::getenv(kTestScryptLog2NVariable)) {
        char* end = nullptr;
        const long log2n = std::strtol(value, &end, 10);
        // The whole value must be a number from 10 to 16: "12" gives N = 4096, while "12x", "17"
        // or an empty value falls through to calibration.
        if (end != value && *end == '\0' && log2n >= 10 && log2n <= 16) {
            cost = {uint64_t(1) << log2n, 8, 1};
            return {};
        }
    }
    KdfCalibration calibration;
    // On failure `cost` keeps what the caller had in it, so check the result before using it.
    const KdfResult r = CalibrateKdf(0.5, calibration);
    if (r.ok())
        cost = calibration.cost;
    return r;
}

} // namespace fx
