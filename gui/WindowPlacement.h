// SPDX-License-Identifier: Apache-2.0
// Keeping a top-level window on the screens there are.
#pragma once

#include <wx/gdicmn.h>

// The work area of the display a window at `wanted` opens on: the display its
// title bar (its top 30 pixels) meets, else the primary display.
wxRect WorkAreaFor(const wxRect& wanted);

// `wanted` with its size clamped between `minimum` and the work area of the
// display it lies on, and moved left and up as far as it sticks out past that
// area's right or bottom edge; a window whose title bar meets no display is
// centred on the primary display's work area instead.
wxRect PlaceOnDisplays(const wxRect& wanted, const wxSize& minimum);

// Where a new window of the size of `from` opens beside the window at `from`:
// kNextWindowStep pixels to the right and down, or as far to the left and up
// when that would not fit; on a display either way (PlaceOnDisplays).
constexpr int kNextWindowStep = 32;
wxRect NextWindowPlace(const wxRect& from, const wxSize& minimum);

class wxString;
class wxTopLevelWindow;
class wxWindow;

// The width a window's title takes in a window manager's title bar: the text
// in bold, with room for the bar's icon and buttons.
int TitleBarWidth(const wxWindow& window, const wxString& title);

// Widens `window` about its centre until its title fits in its title bar,
// but never beyond the work area of its display.
void MakeRoomForTitle(wxTopLevelWindow& window);

// `line` shortened in its middle ("...") to what fits, in `window`'s font,
// on the work area of `window`'s display with `margin` pixels beside it.
wxString FitLineToDisplay(const wxWindow& window, const wxString& line, int margin);
