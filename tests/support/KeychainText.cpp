#include "support/KeychainText.h"

#include "support/TempDir.h"

KeychainText& KeychainText::NumKeys(const std::string& count)
{
    return Group("KeyManager").Entry("numKeys", wxString::FromUTF8(count));
}

KeychainText& KeychainText::Key(int n, const fx::KeyRecord& key)
{
    Group("KeyManager/Key" + std::to_string(n));
    Entry("type", wxString::Format("%d", key.type));
    Entry("name", key.name);
    return Entry("password", key.password);
}

KeychainText& KeychainText::Keys(const std::vector<fx::KeyRecord>& keys)
{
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
    WriteBytes(path, text_);
}
