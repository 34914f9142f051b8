// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/keys/KeyRecord.h"

// A key record for tests.
inline fx::KeyRecord Key(const wxString& name, int type, const wxString& password)
{
    return fx::KeyRecord{name, type, password};
}
