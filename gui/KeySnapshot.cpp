// SPDX-License-Identifier: Apache-2.0
#include "gui/KeySnapshot.h"

#include "gui/ferKey.h"

KeySnapshot KeySnapshot::Take(ferKey* keys)
{
    KeySnapshot snapshot;
    if (keys) {
        // A store of its own, read once now: a store holds unsealed secrets
        // and is never copied.  Once the keychain is unlocked in this
        // process, it unseals them as the key list's does.
        auto store = std::make_shared<fx::KeyStore>(keys->Store().Path());
        if (store->Load())
            snapshot.store_ = std::move(store);
    }
    return snapshot;
}

const fx::KeyRecord* KeySnapshot::Find(const wxString& name) const
{
    return store_->FindKey(name);
}

fx::KeyLookup KeySnapshot::Lookup() const
{
    return [store = store_](const std::string& stored) { return store->Candidates(stored); };
}
