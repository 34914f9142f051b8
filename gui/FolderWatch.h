// SPDX-License-Identifier: Apache-2.0
// The file list follows the open vault's folder: files that arrive, change
// or go (a sync service at work, ferroxctl, another window) and changes of
// "vault.conf" show in the list within about a second.
//
// Changes are coalesced: the folder is listed again once it has been quiet
// for a moment, and at the latest about a second after the first change of
// a steady stream.  The new listing is applied to the rows as a difference,
// sorted once, with the selection kept by file name.  While a command or a
// dialog runs the refresh waits until it has ended (see Activity.h).
// Watching and refreshing only read the folder.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "core/vault/VaultListing.h"

class ferList;

class FolderWatch : public wxEvtHandler {
public:
    // How long a watch waits before it lists the folder again.
    struct Delays {
        // Quiet time after the last change.
        std::chrono::milliseconds quiet{350};
        // Under a steady stream of changes, the longest wait after the first one.
        std::chrono::milliseconds longest{1000};
    };
    // The delays of every watch made from now on; the program keeps the
    // defaults, the window tests make them short.
    static void SetDelays(const Delays& delays);

    explicit FolderWatch(ferList* list);
    ~FolderWatch() override;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches the folder `dir` (the vault the list shows) from now on; an
    // empty `dir` stops watching.  The toolkit watches folders only with a
    // running event loop: until one runs, watching starts at the first idle
    // moment outside a command, and the folder is then listed once more.
    void Follow(const wxString& dir);
    const wxString& Folder() const { return dir_; }
    // True while the folder is watched.
    bool Watching() const;
    // How many times the folder was listed again.
    size_t Refreshes() const { return refreshes_; }
    // True while a change was seen and the folder is not yet listed again
    // (the quiet time runs, or the refresh waits for a command to end).
    bool Due() const { return timer_.IsRunning() || queued_; }

    // Applies a listing of the list's folder to its rows: new files are
    // added, files gone are dropped, keys and conflict marks are updated;
    // when anything changed the rows are sorted once and the selected files
    // (and the focused one) stay selected by name.  True when anything changed.
    // The listing's texts move into the rows: `files` is left empty.
    static bool Apply(ferList& list, fx::FileListing& files);

private:
    void StartWatching();
    void OnIdle(wxIdleEvent& event);
    void OnChange(wxFileSystemWatcherEvent& event);
    void OnTimer(wxTimerEvent& event);
    void Refresh();
    void Wait(std::chrono::milliseconds span);

    ferList* list_;
    const Delays delays_;
    wxString dir_;
    std::unique_ptr<wxFileSystemWatcher> watcher_;
    wxTimer timer_;
    std::chrono::steady_clock::time_point firstChange_;
    size_t refreshes_ = 0;
    bool queued_ = false;  // the refresh waits for the running command
};
