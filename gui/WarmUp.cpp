// SPDX-License-Identifier: Apache-2.0
#include "gui/WarmUp.h"

#include <cstdlib>
#include <system_error>

#include "core/crypto/Crypto.h"

// The text layout library's default font map, as its header declares it
// (the toolkit's headers, and so the layout library's, are not installed
// with the toolkit's development package).
struct _PangoFontMap;
extern "C" _PangoFontMap* pango_cairo_font_map_get_default(void);

WarmUp::WarmUp()
{
    // The toolkit makes this thread's font map at the first text it
    // measures, and making it starts the font configuration's loading on
    // the layout library's own thread, which that first measuring then
    // waits for.  Made here, on the thread the toolkit runs on, the loading
    // overlaps the toolkit's connecting to the display, and the toolkit
    // finds the same map ready.
    pango_cairo_font_map_get_default();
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
