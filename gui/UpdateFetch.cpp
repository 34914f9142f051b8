// SPDX-License-Identifier: Apache-2.0
#include "gui/UpdateFetch.h"

#include <memory>
#include <vector>

#include <wx/log.h>
#include <wx/protocol/protocol.h>
#include <wx/stream.h>
#include <wx/url.h>

namespace fx {

bool FetchFirstRead(const wxString& url, size_t limit, std::string* data)
{
    data->clear();
    // Every failure of the check is silent: keep the toolkit's own messages
    // (which would open its log window) out of the way while we fetch.
    wxLogNull quiet;

    wxURL address(url);
    if (address.GetError() != wxURL_NOERR)
        return false;
    address.GetProtocol().SetTimeout(kUpdateTimeoutSeconds);

    std::unique_ptr<wxInputStream> in(address.GetInputStream());
    if (!in || in->Eof())
        return false;

    std::vector<char> buffer(limit);
    in->Read(buffer.data(), buffer.size());
    data->assign(buffer.data(), in->LastRead());
    return true;
}

} // namespace fx
