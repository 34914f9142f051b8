// SPDX-License-Identifier: Apache-2.0
#include "gui/KeySnapshot.h"

#include "gui/ferKey.h"

KeySnapshot KeySnapshot::Take(ferKey* keys)
{
    KeySnapshot snapshot;
    if (keys) {
        keys->LoadKeys();
        snapshot.store_ = std::make_shared<const fx::KeyStore>(keys->Store());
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
