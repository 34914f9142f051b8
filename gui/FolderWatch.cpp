// SPDX-License-Identifier: Apache-2.0
#include "gui/FolderWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "core/io/File.h"
#include "core/vault/FolderMessages.h"
#include "core/vault/VaultIndex.h"
#include "gui/Activity.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

FolderWatch::Delays& Configured()
{
    static FolderWatch::Delays delays;
    return delays;
}

FolderWatch::AddWatchCall& AddWatch()
{
    static FolderWatch::AddWatchCall call = nullptr;
    return call;
}

int AddWatchFor(int fd, const std::string& path, uint32_t mask)
{
    if (AddWatch())
        return AddWatch()(fd, path.c_str(), mask);
    return ::inotify_add_watch(fd, path.c_str(), mask);
}

// Files and folders that arrive, change, are renamed or go, and the watched
// folder itself going.  Reading is left out: the refresh itself reads the
// files' headers.  A link is never followed, and a file removed while still
// open is no longer reported.
constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_DELETE_SELF
                              | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Watching starts with the application's event loop, as the window's
// other watches do.  Not from inside a command: what runs then may be a
// progress window's own loop.
bool CanStartWatching()
{
    return wxEventLoopBase::GetActive() != nullptr && !Activity::Running();
}

gboolean EventsReady(gint, GIOCondition, gpointer watch)
{
    static_cast<FolderWatch*>(watch)->ReadEvents();
    return G_SOURCE_CONTINUE;
}

// fs.inotify.max_user_watches; 0 when it cannot be read.
uint64_t WatchLimit()
{
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    uint64_t limit = 0;
    return in >> limit ? limit : 0;
}

} // namespace

void FolderWatch::SetDelays(const Delays& delays)
{
    Configured() = delays;
}

void FolderWatch::SetAddWatch(AddWatchCall call)
{
    AddWatch() = call;
}

FolderWatch::FolderWatch(ferList* list)
    : list_(list), top_(wxGetTopLevelParent(list)), delays_(Configured()), timer_(this)
{
    Bind(wxEVT_TIMER, &FolderWatch::OnTimer, this);
    list_->Bind(wxEVT_IDLE, &FolderWatch::OnIdle, this);
    if (top_)
        top_->Bind(wxEVT_ACTIVATE, &FolderWatch::OnActivate, this);
}

FolderWatch::~FolderWatch()
{
    timer_.Stop();
    StopWatching();
    list_->Unbind(wxEVT_IDLE, &FolderWatch::OnIdle, this);
    if (top_)
        top_->Unbind(wxEVT_ACTIVATE, &FolderWatch::OnActivate, this);
}

bool FolderWatch::Watching() const
{
    return inotify_ >= 0 && !dir_.empty() && wdOf_.count(fx::OsPath(dir_)) != 0;
}

void FolderWatch::Follow(const wxString& dir)
{
    timer_.Stop();
    queued_ = false;
    dir_ = dir;
    if (!started_)
        return;  // watching starts at the next idle moment
    StopWatching();
    if (!dir_.empty())
        StartWatching();
}

void FolderWatch::StartWatching()
{
    started_ = true;
    if (inotify_ < 0) {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Without one (the system's limit of inotify instances) the list
        // follows on activation only.
        if (inotify_ < 0) {
            incomplete_ = true;
            return;
        }
        source_ = g_unix_fd_add(inotify_, G_IO_IN, &EventsReady, this);
    }
    incomplete_ = false;
    // A folder that cannot be watched for any other reason (gone, not
    // readable) is no error to show: the list just does not follow it.
    (void)WatchTree(fx::OsPath(dir_));  // a limit reached is noted in incomplete_
}

void FolderWatch::StopWatching()
{
    if (source_)
        g_source_remove(source_);
    source_ = 0;
    if (inotify_ >= 0)
        ::close(inotify_);  // and every watch with it
    inotify_ = -1;
    pathOf_.clear();
    wdOf_.clear();
    incomplete_ = false;
}

bool FolderWatch::WatchTree(const std::string& path)
{
    const int wd = AddWatchFor(inotify_, path, kChanges);
    if (wd < 0) {
        if (errno != ENOSPC)
            return true;  // gone, a link, unreadable: not followed, and the walk goes on
        if (!incomplete_ && !limitSaid_)
            limitDue_ = true;
        incomplete_ = true;
        return false;
    }
    const auto known = pathOf_.find(wd);
    if (known != pathOf_.end() && known->second != path)
        wdOf_.erase(known->second);  // the folder was moved within the tree
    pathOf_[wd] = path;
    wdOf_[path] = wd;
    // The folders below, never through a link.
    fx::DirHandle dir(::opendir(path.c_str()));
    if (!dir)
        return true;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (entry->d_type != DT_DIR) {
            struct stat st;
            if (entry->d_type != DT_UNKNOWN || ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISDIR(st.st_mode))
                continue;
        }
        if (!WatchTree(path + "/" + name))
            return false;
    }
    return true;
}

void FolderWatch::DropTree(const std::string& path)
{
    for (auto it = wdOf_.begin(); it != wdOf_.end();) {
        const std::string& folder = it->first;
        if (folder == path || (folder.size() > path.size() && folder.compare(0, path.size(), path) == 0
                               && folder[path.size()] == '/')) {
            ::inotify_rm_watch(inotify_, it->second);
            pathOf_.erase(it->second);
            it = wdOf_.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatch::ReadEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    bool changed = false;
    for (;;) {
        const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: folders may have come that are not
                // watched yet.  Watching one twice changes nothing.
                if (!incomplete_)
                    (void)WatchTree(fx::OsPath(dir_));  // a limit reached is noted in incomplete_
                changed = true;
                continue;
            }
            const auto folder = pathOf_.find(event->wd);
            if (folder == pathOf_.end())
                continue;  // a watch let go
            if (event->mask & IN_IGNORED) {
                // The folder went (or its watch was let go).
                wdOf_.erase(folder->second);
                pathOf_.erase(folder);
                continue;
            }
            changed = true;
            if (!(event->mask & IN_ISDIR) || event->len == 0)
                continue;
            const std::string path = folder->second + "/" + event->name;
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                // What a new folder holds may have come before its watch.
                (void)WatchTree(path);  // a limit reached is noted in incomplete_
            } else if (event->mask & IN_MOVED_FROM) {
                DropTree(path);  // moved out, or in again under IN_MOVED_TO
            }
        }
    }
    if (changed)
        OnChange();
}

void FolderWatch::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (started_ || dir_.empty() || !CanStartWatching())
        return;
    StartWatching();
    // What changed since the vault was opened and before the watch began.
    firstChange_ = Clock::now();
    Wait(delays_.quiet);
}

void FolderWatch::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive() || !started_ || dir_.empty() || !incomplete_)
        return;
    // Folders may have gone, or the limit been raised: watch what can be.
    if (inotify_ >= 0) {
        incomplete_ = false;
        (void)WatchTree(fx::OsPath(dir_));  // a limit reached is noted in incomplete_
    }
    OnChange();
}

void FolderWatch::Wait(milliseconds span)
{
    timer_.StartOnce(static_cast<int>(std::max<milliseconds::rep>(span.count(), 1)));
}

void FolderWatch::OnChange()
{
    // Any change, or events lost: the folder is listed again.
    const Clock::time_point now = Clock::now();
    if (!timer_.IsRunning()) {
        firstChange_ = now;
        Wait(delays_.quiet);
        return;
    }
    // Another change of a stream: wait for quiet again, but not beyond the
    // longest wait after the first one.
    const auto left = std::chrono::duration_cast<milliseconds>(firstChange_ + delays_.longest - now);
    if (left.count() > 0)
        Wait(std::min(delays_.quiet, left));
}

void FolderWatch::OnTimer(wxTimerEvent&)
{
    // Not under a running command: what it holds stays as it is until it ends.
    queued_ = true;
    Activity::WhenIdle(this, [this] {
        queued_ = false;
        if (limitDue_) {
            limitDue_ = false;
            limitSaid_ = true;
            wxMessageBox(fx::WatchLimitText(WatchLimit()), fx::WatchLimitCaption(), wxOK | wxICON_INFORMATION,
                         top_);
        }
        Refresh();
    });
}

void FolderWatch::Refresh()
{
    if (dir_.empty() || list_->VaultDir() != dir_)
        return;
    ++refreshes_;
    // The index as it is on disk now; read only, it writes nothing.
    const fx::VaultIndex index(dir_);
    const std::vector<fx::KeyRecord> none;
    ferKey* keys = list_->KeyList();
    fx::FileListing files;
    if (!fx::ListVault(dir_, index, keys ? keys->Store().Records() : none, &files))
        return;  // the folder is gone or unreadable: the rows stay as they are
    Apply(*list_, files);
}

bool FolderWatch::Apply(ferList& list, fx::FileListing& files)
{
    // The table keeps each selection and the current row with its file
    // through these changes and the sort.
    // One pass over the listing, each record let go once it is taken in: a
    // large vault is not held twice.  The rows are found by the list's own
    // look-up by name.
    const long before = list.RowCount();
    std::vector<char> listed(static_cast<size_t>(before), 0);
    bool changed = false;
    for (; !files.empty(); files.pop_front()) {
        fx::ListedFile& file = files.front();
        const int row = list.FindRow(wxString::FromUTF8(file.name.data(), file.name.size()));
        FileRecord* record = row < 0 ? nullptr : list.RecordAt(row);
        if (!record) {
            list.AppendRow(file);
            changed = true;
            continue;
        }
        if (row < before)
            listed[static_cast<size_t>(row)] = 1;
        if (list.UpdateRow(row, file))
            changed = true;
    }
    // The rows of files that are gone, from the last (the rows added above
    // come after them).
    for (long row = before - 1; row >= 0; --row) {
        if (!listed[static_cast<size_t>(row)]) {
            list.DeleteRow(row);  // releases the row's record
            changed = true;
        }
    }
    if (!changed)
        return false;

    list.SortRows();
    return true;
}
