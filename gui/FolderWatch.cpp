// SPDX-License-Identifier: Apache-2.0
#include "gui/FolderWatch.h"

#include <algorithm>
#include <unordered_map>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/log.h>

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

// Files that arrive, change, are renamed or go.  Reading is left out: the
// refresh itself reads the files' headers.
constexpr int kChanges = wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME | wxFSW_EVENT_MODIFY;

// The toolkit registers a watch with the running event loop.  Not from
// inside a command: what runs then may be a progress window's own loop.
bool CanStartWatching()
{
    return wxEventLoopBase::GetActive() != nullptr && !Activity::Running();
}

} // namespace

void FolderWatch::SetDelays(const Delays& delays)
{
    Configured() = delays;
}

FolderWatch::FolderWatch(ferList* list) : list_(list), delays_(Configured()), timer_(this)
{
    Bind(wxEVT_FSWATCHER, &FolderWatch::OnChange, this);
    Bind(wxEVT_TIMER, &FolderWatch::OnTimer, this);
    list_->Bind(wxEVT_IDLE, &FolderWatch::OnIdle, this);
}

FolderWatch::~FolderWatch()
{
    timer_.Stop();
    list_->Unbind(wxEVT_IDLE, &FolderWatch::OnIdle, this);
}

bool FolderWatch::Watching() const
{
    return watcher_ && !dir_.empty() && watcher_->GetWatchedPathsCount() > 0;
}

void FolderWatch::Follow(const wxString& dir)
{
    timer_.Stop();
    queued_ = false;
    dir_ = dir;
    if (!watcher_)
        return;  // watching starts at the next idle moment
    watcher_->RemoveAll();
    if (!dir_.empty())
        StartWatching();
}

void FolderWatch::StartWatching()
{
    // A folder that cannot be watched (gone, or the system's limit of
    // watches reached) is no error to show: the list just does not follow it.
    wxLogNull quiet;
    if (!watcher_) {
        watcher_ = std::make_unique<wxFileSystemWatcher>();
        watcher_->SetOwner(this);
    }
    // The trailing separator makes it a folder watch: its files' changes are reported.
    watcher_->Add(wxFileName::DirName(dir_), kChanges);
}

void FolderWatch::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (watcher_ || dir_.empty() || !CanStartWatching())
        return;
    StartWatching();
    // What changed since the vault was opened and before the watch began.
    firstChange_ = Clock::now();
    Wait(delays_.quiet);
}

void FolderWatch::Wait(milliseconds span)
{
    timer_.StartOnce(static_cast<int>(std::max<milliseconds::rep>(span.count(), 1)));
}

void FolderWatch::OnChange(wxFileSystemWatcherEvent&)
{
    // Any change, warning (a lost event) or error alike: the folder is listed again.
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
        const int row = list.FindRow(file.name);
        FileRecord* record = row < 0 ? nullptr : list.RecordAt(row);
        if (!record) {
            list.AppendRow(file);
            changed = true;
            continue;
        }
        if (row < before)
            listed[static_cast<size_t>(row)] = 1;
        if (record->keyName != file.key || record->conflictOf != file.conflictOf) {
            record->keyName.swap(file.key);
            record->conflictOf.swap(file.conflictOf);
            list.RefreshRow(row);
            changed = true;
        }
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
