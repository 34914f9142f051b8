// SPDX-License-Identifier: Apache-2.0
// Builds the text of keychain and key files for tests: key records,
// numKeys, other groups, and raw lines or bytes for malformed files.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "core/keys/KeyRecord.h"

class KeychainText {
public:
    // "[KeyManager]" with "numKeys=<count>" (any text: "abc", "99999999").
    KeychainText& NumKeys(const std::string& count);
    KeychainText& NumKeys(int count) { return NumKeys(std::to_string(count)); }
    // "[KeyManager/Key<n>]" with type, name and password (in this order).
    KeychainText& Key(int n, const fx::KeyRecord& key);
    // Records Key0..Key(n-1) and numKeys = n.
    KeychainText& Keys(const std::vector<fx::KeyRecord>& keys);
    // "[VaultManager]" with "numVaults=<count>" and "curVault=<current>".
    KeychainText& Registry(int count, int current);
    // "[VaultManager/Vault<n>]" with path and name.
    KeychainText& Vault(int n, const wxString& path, const wxString& name);
    // "[General]"; its entries follow with Entry.
    KeychainText& General();
    // A group line "[<group>]" and entry lines "<name>=<value>".
    KeychainText& Group(const std::string& group);
    KeychainText& Entry(const std::string& name, const wxString& value);
    // Lines or bytes exactly as given (a newline is not added).
    KeychainText& Raw(const std::string& bytes);

    const std::string& Bytes() const { return text_; }
    operator std::string() const { return text_; }
    void WriteTo(const wxString& path) const;

private:
    std::string text_;
};
