// SPDX-License-Identifier: Apache-2.0
#include "support/KeychainText.h"

#include "support/TempDir.h"

#include "core/config/KeychainKeys.h"

namespace {

// A group or entry path of the keychain without its leading "/".
std::string Relative(const wxString& path)
{
    // The first character is dropped unchecked, so "/General" becomes "General".
    return path.Mid(1).utf8_string();
}

// The last component of an entry path.
std::string LastOf(const wxString& path)
{
    // An entry line holds the bare name, since the group line above it carries the rest of the
    // path.
    return path.AfterLast('/').utf8_string();
}

} // namespace

KeychainText& KeychainText::NumKeys(const std::string& count)
{
    // Entry lines belong to the last group line written, so Group must come before Entry here and
    // in the methods below.
    return Group(Relative(fx::kKeyManagerGroup)).Entry(LastOf(fx::kNumKeysKey), wxString::FromUTF8(count));
}

KeychainText& KeychainText::Key(int n, const fx::KeyRecord& key)
{
    Group(Relative(fx::KeyGroup(n)));
    Entry(fx::kKeyTypeEntry, wxString::Format("%d", key.type));
    Entry(fx::kKeyNameEntry, key.name);
    return Entry(fx::kKeyPasswordEntry, key.password);
}

KeychainText& KeychainText::Registry(int count, int current)
{
    Group(Relative(fx::kVaultManagerGroup));
    Entry(LastOf(fx::kNumVaultsKey), wxString::Format("%d", count));
    return Entry(LastOf(fx::kCurVaultKey), wxString::Format("%d", current));
}

KeychainText& KeychainText::Vault(int n, const wxString& path, const wxString& name)
{
    Group(Relative(fx::VaultGroup(n)));
    Entry(LastOf(fx::VaultPathKey(n)), path);
    return Entry(LastOf(fx::VaultNameKey(n)), name);
}

KeychainText& KeychainText::General()
{
    return Group(Relative(fx::kGeneralGroup));
}

KeychainText& KeychainText::Keys(const std::vector<fx::KeyRecord>& keys)
{
    // The count is written from the list itself, so it matches the records that follow; an empty
    // list gives a count of 0 and no records.
    NumKeys(static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        Key(static_cast<int>(i), keys[i]);
    return *this;
}

KeychainText& KeychainText::Group(const std::string& group)
{
    text_ += "[" + group + "]\n";
    return *this;
}

KeychainText& KeychainText::Entry(const std::string& name, const wxString& value)
{
    // Escaped and quoted as the configuration writes values.
    const std::string raw = value.utf8_string();
    // Going byte by byte is enough for UTF-8, because the bytes of a multi-byte character never
    // equal one of these ASCII characters. A value a\b is written as a\\b.
    std::string v;
    for (char c : raw) {
        switch (c) {
        case '\\': v += "\\\\"; break;
        case '"': v += "\\\""; break;
        case '\n': v += "\\n"; break;
        case '\r': v += "\\r"; break;
        case '\t': v += "\\t"; break;
        default: v += c;
        }
    }
    // Blanks at either end would be trimmed when the file is read back, so such a value is put in
    // quotes. The test looks at the raw text because a tab has already become \t in v.
    if (!raw.empty() && (raw.front() == ' ' || raw.back() == ' ' || raw.front() == '\t' || raw.back() == '\t'))
        v = "\"" + v + "\"";
    text_ += name + "=" + v + "\n";
    return *this;
}

KeychainText& KeychainText::Raw(const std::string& bytes)
{
    text_ += bytes;
    return *this;
}

void KeychainText::WriteTo(const wxString& path) const
{
    // An existing file at this path is replaced, not extended.
    WriteBytes(path, text_);
}
