// SPDX-License-Identifier: Apache-2.0
#include "gui/WarmUp.h"

#include <fontconfig/fontconfig.h>

#include "core/crypto/Crypto.h"

WarmUp::WarmUp()
    // The first hash fetches every algorithm of the crypto library, once for
    // the process; registering them later finds them fetched.
    : crypto_([] {
          const unsigned char nothing = 0;
          unsigned char digest[fx::kSha256Size];
          fx::Sha256(&nothing, 0, digest, nullptr);
      }),
      // The text layout library loads the default configuration on a thread
      // of its own the first time a text is measured, and the window waits
      // for it there; loaded now, it is found ready.
      fonts_([] { FcInit(); })
{
}

WarmUp::~WarmUp()
{
    AwaitCrypto();
    if (fonts_.joinable())
        fonts_.join();
}

void WarmUp::AwaitCrypto()
{
    if (crypto_.joinable())
        crypto_.join();
}
