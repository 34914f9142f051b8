// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include "core/keys/KeyRecord.h"
#include "core/vault/VaultFile.h"

// A key record for tests.
inline fx::KeyRecord Key(const wxString& name, int type, const wxString& password)
{
    return fx::KeyRecord{name, type, password};
}

// A key look-up that finds `key`, whatever stored name a file gives; `key`
// must outlive it.
inline fx::KeyLookup OnlyKey(const fx::KeyRecord& key)
{
    return [&key](const std::string&) { return std::vector<const fx::KeyRecord*>{&key}; };
}
