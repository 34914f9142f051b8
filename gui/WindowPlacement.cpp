// SPDX-License-Identifier: Apache-2.0
#include "gui/WindowPlacement.h"

#include <algorithm>

#include <wx/display.h>

namespace {

constexpr int kTitleBarHeight = 30;

unsigned PrimaryDisplay()
{
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        if (wxDisplay(i).IsPrimary())
            return i;
    }
    return 0;
}

int Clamp(int value, int low, int high)
{
    return std::max(low, std::min(value, std::max(low, high)));
}

} // namespace

wxRect PlaceOnDisplays(const wxRect& wanted, const wxSize& minimum)
{
    wxRect placed = wanted;
    const wxRect titleBar(wanted.x, wanted.y, std::max(wanted.width, minimum.x), kTitleBarHeight);
    int on = wxNOT_FOUND;
    for (unsigned i = 0; i < wxDisplay::GetCount() && on == wxNOT_FOUND; ++i) {
        if (wxDisplay(i).GetGeometry().Intersects(titleBar))
            on = static_cast<int>(i);
    }
    const wxRect area = wxDisplay(on == wxNOT_FOUND ? PrimaryDisplay() : static_cast<unsigned>(on)).GetClientArea();
    placed.width = Clamp(wanted.width, minimum.x, area.width);
    placed.height = Clamp(wanted.height, minimum.y, area.height);
    if (on == wxNOT_FOUND) {
        placed.x = area.x + (area.width - placed.width) / 2;
        placed.y = area.y + (area.height - placed.height) / 2;
    }
    return placed;
}
