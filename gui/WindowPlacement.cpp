// SPDX-License-Identifier: Apache-2.0
#include "gui/WindowPlacement.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/toplevel.h>

namespace {

// Computes where top-level windows go, so that a title bar can be reached on some display.
// Placement first finds the display that a 30-pixel strip along the window's top meets, falling
// back to the primary one, then clamps size and position to that display's client area. The
// next-window offset builds on that placement, while title widening and line shortening start from
// the display an existing window is on. No state is kept: displays are queried again on each call.
constexpr int kTitleBarHeight = 30;

unsigned PrimaryDisplay()
{
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        if (wxDisplay(i).IsPrimary())
            return i;
    }
    // No display reports itself as primary: the first one stands in.
    return 0;
}

int Clamp(int value, int low, int high)
{
    // The inner max lets `low` win when the range is inverted: Clamp(500, 640, 600) gives 640, so
    // a minimum larger than the screen still holds.
    return std::max(low, std::min(value, std::max(low, high)));
}

// The display the title bar of a window at `wanted` (at least `width` wide) meets.
int DisplayOfTitleBar(const wxRect& wanted, int width)
{
    const wxRect titleBar(wanted.x, wanted.y, std::max(wanted.width, width), kTitleBarHeight);
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        // A title bar spanning two displays counts for the one with the lower index.
        if (wxDisplay(i).GetGeometry().Intersects(titleBar))
            return static_cast<int>(i);
    }
    return wxNOT_FOUND;
}

} // namespace

wxRect WorkAreaFor(const wxRect& wanted)
{
    const int on = DisplayOfTitleBar(wanted, 0);
    return wxDisplay(on == wxNOT_FOUND ? PrimaryDisplay() : static_cast<unsigned>(on)).GetClientArea();
}

wxRect PlaceOnDisplays(const wxRect& wanted, const wxSize& minimum)
{
    wxRect placed = wanted;
    const int on = DisplayOfTitleBar(wanted, minimum.x);
    const wxRect area = wxDisplay(on == wxNOT_FOUND ? PrimaryDisplay() : static_cast<unsigned>(on)).GetClientArea();
    placed.width = Clamp(wanted.width, minimum.x, area.width);
    placed.height = Clamp(wanted.height, minimum.y, area.height);
    if (on == wxNOT_FOUND) {
        placed.x = area.x + (area.width - placed.width) / 2;
        placed.y = area.y + (area.height - placed.height) / 2;
    } else {
        // Pulled back onto the area where it sticks out at the right or the bottom.
        placed.x = std::max(std::min(placed.x, area.GetRight() + 1 - placed.width), std::min(placed.x, area.x));
        // GetBottom() is inclusive, hence the + 1. With an area of 0 to 1079, a window 700 high at
        // 600 moves to 380; one at -10 stays there, as only overhang at the bottom is corrected.
        placed.y = std::max(std::min(placed.y, area.GetBottom() + 1 - placed.height), std::min(placed.y, area.y));
    }
    return placed;
}

wxRect NextWindowPlace(const wxRect& from, const wxSize& minimum)
{
    const wxRect below = PlaceOnDisplays(wxRect(from.GetPosition() + wxPoint(kNextWindowStep, kNextWindowStep),
                                                from.GetSize()),
                                         minimum);
    // A pull-back on one axis alone still gives a different position and is accepted.
    if (below.GetPosition() != from.GetPosition())
        return below;
    // Pulled back onto the first one at the display's edge: the other way.
    return PlaceOnDisplays(wxRect(from.GetPosition() - wxPoint(kNextWindowStep, kNextWindowStep), from.GetSize()),
                           minimum);
}

namespace {

wxRect WorkAreaOf(const wxWindow& window)
{
    const int on = wxDisplay::GetFromWindow(&window);
    return wxDisplay(on == wxNOT_FOUND ? PrimaryDisplay() : static_cast<unsigned>(on)).GetClientArea();
}

} // namespace

int TitleBarWidth(const wxWindow& window, const wxString& title)
{
    const wxFont bold = window.GetFont().Bold();
    // The icon and three buttons (minimise, maximise, close) each about two
    // lines of text wide, and some space around the text.
    int width = 0;
    window.GetTextExtent(title, &width, nullptr, nullptr, nullptr, &bold);
    return width + 6 * window.GetCharHeight();
}

void MakeRoomForTitle(wxTopLevelWindow& window)
{
    const wxRect area = WorkAreaOf(window);
    const int wanted = std::min(TitleBarWidth(window, window.GetTitle()), area.width);
    const wxRect now = window.GetRect();
    if (now.width >= wanted)
        return;
    // The minimum height stays as it was; only the width is raised.
    window.SetMinSize(wxSize(wanted, window.GetMinSize().y));
    int x = now.x - (wanted - now.width) / 2;
    // `wanted` is at most the area's width, so both edges can be met.
    x = std::max(area.x, std::min(x, area.GetRight() + 1 - wanted));
    window.SetSize(x, now.y, wanted, now.height);
    window.Layout();
}

wxString FitLineToDisplay(const wxWindow& window, const wxString& line, int margin)
{
    wxScreenDC dc;
    // Ellipsize measures with the DC's font, so it is set first.
    dc.SetFont(window.GetFont());
    const int room = WorkAreaOf(window).width - margin;
    return wxControl::Ellipsize(line, dc, wxELLIPSIZE_MIDDLE, std::max(room, 0));
}
