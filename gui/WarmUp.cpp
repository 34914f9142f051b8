// SPDX-License-Identifier: Apache-2.0
#include "gui/WarmUp.h"

#include <cstdlib>
#include <system_error>

#include <fontconfig/fontconfig.h>

#include "core/crypto/Crypto.h"

void WarmUp::Start()
{
    // Without a thread, whoever first needs them does the work itself.
    try {
        // The first hash fetches every algorithm of the crypto library, once
        // for the process; registering them later finds them fetched.
        crypto_ = std::thread([] {
            const unsigned char nothing = 0;
            unsigned char digest[fx::kSha256Size];
            // Only the fetch matters here, not the digest.
            (void)fx::Sha256(&nothing, 0, digest, nullptr);
        });
        // The library's default configuration, which the layout library
        // then takes as it stands.
        fonts_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

WarmUp::~WarmUp()
{
    Await();
}

void WarmUp::AwaitCrypto()
{
    if (crypto_.joinable())
        crypto_.join();
}

void WarmUp::Await()
{
    AwaitCrypto();
    if (fonts_.joinable())
        fonts_.join();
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
