// SPDX-License-Identifier: Apache-2.0
// Fetching the version page over HTTP.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

namespace fx {

// How long the window may wait for the web server before the check gives up.
constexpr long kUpdateTimeoutSeconds = 3;

// Asks the server for `url` and stores in `data` what one read request of at
// most `limit` bytes delivers.  Returns false, silently, when the address is
// malformed, the connection fails or the response has no readable body.
bool FetchFirstRead(const wxString& url, size_t limit, std::string* data);

} // namespace fx
