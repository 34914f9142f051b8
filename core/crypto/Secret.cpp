// SPDX-License-Identifier: Apache-2.0
#include "core/crypto/Secret.h"

#include <cstring>

namespace fx {

void Wipe(void* p, size_t n)
{
    if (p && n)
        ::explicit_bzero(p, n);
}

} // namespace fx
