// SPDX-License-Identifier: Apache-2.0
// What a screen reader reads of the window's controls.  The toolkit has no
// accessibility layer of its own on GTK, so names, descriptions, roles and
// label relations go straight onto GTK's accessibility objects (ATK), which
// the accessibility bus (AT-SPI) shows to screen readers.  Each goes on the
// widget a screen reader announces when the control has the keyboard focus:
// for a list box or a text field an inner widget, not the control's outer one.
#pragma once

class wxControl;
class wxString;
class wxToolBar;
class wxWindow;

namespace a11y {

// The name a screen reader gives the control.
void SetName(wxWindow* control, const wxString& name);
// What it reads after the name and the role.
void SetDescription(wxWindow* control, const wxString& description);
// `label` (a static text) names `control`: the two are related both ways
// (labelled by, label for), and the label's text, without a trailing colon,
// becomes the control's name.
void SetLabelledBy(wxWindow* control, wxControl* label);
// A status line: its role, and its text as its name.  Called again whenever
// the text changes.
void SetStatusText(wxWindow* statusLine, const wxString& text);

// The accessible name of a toolbar tool, and the same as its tool tip.
void NameTool(wxToolBar* toolbar, int id, const wxString& name);
// Lets Tab reach the toolbar: one stop, the arrow keys move between its
// tools, as in every GTK toolbar.  (The toolkit keeps the focus out of it.)
void LetTabReachToolbar(wxToolBar* toolbar);
// Puts the keyboard focus on the toolbar's first tool; false when it has none.
bool FocusFirstTool(wxToolBar* toolbar);

// Scroll panes around a list take the keyboard focus only through the list
// itself: they are not offered to screen readers as focusable.  For every
// such pane under `window`.
void FocusListsOnly(wxWindow* window);

// GTK draws a list's focus on the row its keyboard cursor is on: a list that
// has no cursor yet (focused before any key was pressed) gets one, on its
// selected row or else its first, without changing the selection.
void PlaceListCursor(wxWindow* list);

// True when the keyboard focus of the window's top-level window is on
// `window` or a widget inside it (a toolbar's tools, a list's inner view).
bool HasFocusWithin(wxWindow* window);
// Shows the focus outline from the start, not only after the first key press.
void ShowFocusAlways(wxWindow* topLevel);

} // namespace a11y
