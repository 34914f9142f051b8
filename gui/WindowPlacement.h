// SPDX-License-Identifier: Apache-2.0
// Keeping a top-level window on the screens there are.
#pragma once

#include <wx/gdicmn.h>

// `wanted` with its size clamped between `minimum` and the work area of the
// display it lies on; a window whose title bar (its top 30 pixels) meets no
// display is centred on the primary display's work area instead.
wxRect PlaceOnDisplays(const wxRect& wanted, const wxSize& minimum);
