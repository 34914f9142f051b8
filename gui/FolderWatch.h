// SPDX-License-Identifier: Apache-2.0
// The file list follows the open vault's folder: files that arrive, change
// or go (a sync service at work, ferroxctl, another window) and changes of
// "vault.conf" show in the list within about a second.
//
// Every folder below the vault's is watched too (one inotify watch each,
// never through a link): a folder that appears is watched from then on, one
// that goes or moves away is let go, and a change anywhere in the tree
// lists the vault again as a change of its own folder does.  When the
// system's limit of watches (fs.inotify.max_user_watches) leaves folders
// unwatched, the window says so once, and the vault is listed again
// whenever the window is activated (and the watches tried again).
//
// Changes are coalesced: the folder is listed again once it has been quiet
// for a moment, and at the latest about a second after the first change of
// a steady stream.  The new listing is applied to the rows as a difference,
// sorted once, with the selection kept by file name.  While a command or a
// dialog runs the refresh waits until it has ended (see Activity.h).
// Watching and refreshing only read the folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "core/vault/VaultListing.h"

class ferList;
class wxActivateEvent;
class wxWindow;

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

    // The call that adds a watch, inotify_add_watch's form (-1 with errno
    // set on failure); null puts the system's back.  The tests reach the
    // system's limit through it, which they cannot lower.
    using AddWatchCall = int (*)(int inotifyFd, const char* path, uint32_t mask);
    static void SetAddWatch(AddWatchCall call);

    explicit FolderWatch(ferList* list);
    ~FolderWatch() override;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches the folder `dir` (the vault the list shows) from now on; an
    // empty `dir` stops watching.  Watching starts with the application's
    // event loop: until one runs, and then at the first idle moment outside
    // a command, and the folder is then listed once more.
    void Follow(const wxString& dir);
    const wxString& Folder() const { return dir_; }
    // True while the folder is watched.
    bool Watching() const;
    // How many folders are watched (the vault's own and those below it).
    size_t WatchedFolders() const { return wdOf_.size(); }
    // True when some folder of the vault could not be watched for the
    // system's limit (the list is then refreshed on activation).
    bool Incomplete() const { return incomplete_; }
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

    // Takes in the watches' events (the main loop calls it when there are).
    void ReadEvents();

private:
    void StartWatching();
    void StopWatching();
    // Watches `path` (bytes) and every folder below it; false once the
    // system's limit is reached.
    bool WatchTree(const std::string& path);
    // Lets go of the watches of `path` and the folders below it.
    void DropTree(const std::string& path);
    void OnIdle(wxIdleEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnChange();
    void OnTimer(wxTimerEvent& event);
    void Refresh();
    void Wait(std::chrono::milliseconds span);

    ferList* list_;
    wxWindow* top_;  // the window whose activation refreshes an incomplete watch
    const Delays delays_;
    wxString dir_;
    bool started_ = false;  // watching began (an event loop ran)
    int inotify_ = -1;
    unsigned source_ = 0;  // the main loop's watch of inotify_
    std::unordered_map<int, std::string> pathOf_;  // watch -> folder
    std::unordered_map<std::string, int> wdOf_;    // folder -> watch
    bool incomplete_ = false;
    bool limitDue_ = false;   // the limit is to be said at the next refresh
    bool limitSaid_ = false;  // said once for this window
    wxTimer timer_;
    std::chrono::steady_clock::time_point firstChange_;
    size_t refreshes_ = 0;
    bool queued_ = false;  // the refresh waits for the running command
};
