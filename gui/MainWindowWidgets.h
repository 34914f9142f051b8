// SPDX-License-Identifier: Apache-2.0
// The main window's widgets: the toolbar, the menus, the status line and the
// panel with its labels, the vault choice, the two lists and the two image
// buttons, with their styles, colours, fonts, images, names and sizers, made
// in their order.  The main window builds them with its own lists and does
// its work (the keychain, the vaults) at the points the hooks mark; the
// start-up bench builds them with plain lists and nothing else.
#pragma once

#include <functional>
#include <utility>

class wxBoxSizer;
class wxChoice;
class wxFrame;
class wxMenu;
class wxScrolledWindow;
class wxStaticText;
class wxToolBar;
class wxWindow;

// What is made, filled in as it is made.
struct MainWindowWidgets {
    wxToolBar* toolbar = nullptr;
    wxScrolledWindow* panel = nullptr;   // fills the frame, holds every control
    wxBoxSizer* mainSizer = nullptr;     // the panel's, set on it at the end
    wxBoxSizer* buttonRows = nullptr;
    wxMenu* fileMenu = nullptr;
    wxChoice* vaultChoice = nullptr;
    wxWindow* fileList = nullptr;
    wxWindow* keyList = nullptr;
    wxStaticText* noVaultNote = nullptr;  // hidden; in the file list's place while no vault is open
};

struct MainWindowHooks {
    // The Help menu's "Check for Updates" item is checked.
    bool checkForUpdates = true;
    // Makes the file list and then the key list on `panel`: (file list, key list).
    std::function<std::pair<wxWindow*, wxWindow*>(wxWindow* panel)> makeLists;
    // Once the vault choice is made, before it is placed.
    std::function<void(MainWindowWidgets&)> vaultChoiceMade;
    // Once the lists and the note stand in their places, before the button rows.
    std::function<void(MainWindowWidgets&)> listsPlaced;
};

// Builds the widgets into `frame`, up to the panel's sizer set on the panel:
// the layout, the first focus and the keyboard's reach are left to the caller.
MainWindowWidgets BuildMainWindowWidgets(wxFrame& frame, const MainWindowHooks& hooks);

// The keyboard's reach, once the window is laid out: Tab reaches the toolbar
// too, the focus outline shows from the start, and the first focus is on the
// key list.
void LetKeyboardReach(wxFrame& frame, const MainWindowWidgets& widgets);
