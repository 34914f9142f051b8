// SPDX-License-Identifier: Apache-2.0
// The keys of one command: the keychain read once when the command starts,
// then kept as they were for the whole command (its dialogs, progress
// windows and worker threads), whatever re-reads the key list does meanwhile.
#pragma once

#include <memory>

#include "core/keys/KeyStore.h"
#include "core/vault/VaultFile.h"

class ferKey;

class KeySnapshot {
public:
    // The keys as the keychain of the key list holds them now, read once;
    // no keys without a key list (or a keychain that could not be read).
    static KeySnapshot Take(ferKey* keys);

    // The key of this name, or null.
    const fx::KeyRecord* Find(const wxString& name) const;
    // The keys a vault file may be encrypted with.  The lookup keeps the
    // snapshot alive and only reads it; nothing else reads or changes the
    // snapshot's strings meanwhile, so a batch may call it from its workers
    // (one call at a time: a name's text caches its conversions).
    fx::KeyLookup Lookup() const;

private:
    std::shared_ptr<const fx::KeyStore> store_ = std::make_shared<const fx::KeyStore>();
};
