// SPDX-License-Identifier: Apache-2.0
#include "gui/WarmUp.h"

#include <cstdlib>
#include <system_error>

#include "core/crypto/Crypto.h"

WarmUp::WarmUp()
{
    // The first hash fetches every algorithm of the crypto library, once for
    // the process; registering them later finds them fetched.  Without a
    // thread, registering fetches them itself.
    try {
        crypto_ = std::thread([] {
            const unsigned char nothing = 0;
            unsigned char digest[fx::kSha256Size];
            fx::Sha256(&nothing, 0, digest, nullptr);
        });
    } catch (const std::system_error&) {
    }
}

WarmUp::~WarmUp()
{
    AwaitCrypto();
}

void WarmUp::AwaitCrypto()
{
    if (crypto_.joinable())
        crypto_.join();
}

ToolkitWithoutGl::ToolkitWithoutGl()
{
    if (!std::getenv("GDK_GL"))
        set_ = ::setenv("GDK_GL", "disable", 0) == 0;
}

void ToolkitWithoutGl::Restore()
{
    if (set_)
        ::setenv("GDK_GL", "", 1);
    set_ = false;
}
