// SPDX-License-Identifier: Apache-2.0
#include "gui/ProgressWindow.h"

#include <algorithm>
#include <climits>

#include <wx/gauge.h>

#include "gui/Accessible.h"
#include "gui/WindowPlacement.h"

namespace {
ProgressWindow::ShownHook& Hook()
{
    static ProgressWindow::ShownHook hook;
    return hook;
}

ProgressWindow::ShownHook& UpdateHook()
{
    static ProgressWindow::ShownHook hook;
    return hook;
}

// A batch of small files redraws its window at most this often.
constexpr auto kRedraw = std::chrono::milliseconds(50);

// A line of the window, shortened in its middle when the screen is too
// narrow for it: room is left beside it for the window's own borders.
wxString FitLine(const wxWindow* window, const wxString& line)
{
    return window ? FitLineToDisplay(*window, line, 4 * window->GetCharHeight()) : line;
}

// The window wide enough for its title and kept on its display.
void PlaceDialog(wxProgressDialog& dialog)
{
    MakeRoomForTitle(dialog);
    const wxRect now = dialog.GetRect();
    const wxRect placed = PlaceOnDisplays(now, now.GetSize());
    if (placed != now)
        dialog.SetSize(placed);
}

// Screen readers read the window's line as the name of its bar (whose value
// the bar gives them itself); a line not yet filled in, the title.
void NameBar(wxProgressDialog& dialog)
{
    wxString name = dialog.GetMessage();
    name.Trim(true).Trim(false);
    if (name.empty())
        name = dialog.GetTitle();
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* bar = dynamic_cast<wxGauge*>(child))
            a11y::SetName(bar, name);
    }
}

int ShiftFor(uint64_t range)
{
    int shift = 0;
    while ((range >> shift) > static_cast<uint64_t>(INT_MAX))
        ++shift;
    return shift;
}
}

void ProgressWindow::SetShownHook(ShownHook hook)
{
    Hook() = std::move(hook);
}

void ProgressWindow::SetUpdateHook(ShownHook hook)
{
    UpdateHook() = std::move(hook);
}

void ProgressWindow::Shown(wxProgressDialog& dialog)
{
    if (Hook())
        Hook()(dialog);
}

void ProgressWindow::Updating(wxProgressDialog& dialog)
{
    if (UpdateHook())
        UpdateHook()(dialog);
}

ProgressWindow::ProgressWindow(wxWindow* parent, const wxString& title, const wxString& message)
    : parent_(parent), title_(title), message_(message)
{
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::Begin(uint64_t range)
{
    range_ = range;
    // The dialog counts in int: halve the scale until the range fits.
    shift_ = ShiftFor(range_);
    dialog_ = std::make_unique<wxProgressDialog>(
        title_, FitLine(parent_, message_), Scaled(range_), parent_,
        wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    PlaceDialog(*dialog_);
    NameBar(*dialog_);
    Shown(*dialog_);
}

bool ProgressWindow::Update(uint64_t value)
{
    if (!dialog_)
        return true;
    return dialog_->Update(Scaled(std::min(value, range_)));
}

void ProgressWindow::End()
{
    if (!dialog_)
        return;
    dialog_->Update(Scaled(range_));
    dialog_.reset();
}

bool ProgressWindow::Cancelled()
{
    // Only a shown window has a Cancel button; its presses arrive in Update.
    return dialog_ && dialog_->WasCancelled();
}

int ProgressWindow::Scaled(uint64_t value) const
{
    return static_cast<int>(value >> shift_);
}

BatchProgress::BatchProgress(wxWindow* parent, const wxString& title, uint64_t range)
    : range_(range), shift_(ShiftFor(range))
{
    // Wide enough for a long file name on the line.
    dialog_ = std::make_unique<wxProgressDialog>(title, wxString(' ', 80), Scaled(range_), parent,
                                                 wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME);
    PlaceDialog(*dialog_);
    NameBar(*dialog_);
    ProgressWindow::Shown(*dialog_);
}

BatchProgress::~BatchProgress() = default;

bool BatchProgress::StartFile(const wxString& line, uint64_t size)
{
    line_ = line;
    lineFitted_ = false;
    size_ = size;
    if (!dialog_)
        return true;
    // Many small files: the line is redrawn (and Cancel looked at) a few
    // times a second, not for every file; a large file's line at once.
    if (size <= fx::kProgressStep && std::chrono::steady_clock::now() - lastShown_ < kRedraw)
        return !dialog_->WasCancelled();
    return Show(0);
}

void BatchProgress::FinishFile()
{
    base_ += size_ + 1;
    size_ = 0;
}

void BatchProgress::Close()
{
    dialog_.reset();
}

bool BatchProgress::Update(uint64_t value)
{
    return Show(std::min(value, size_));
}

bool BatchProgress::Cancelled()
{
    return dialog_ && dialog_->WasCancelled();
}

bool BatchProgress::Show(uint64_t value)
{
    if (!dialog_)
        return true;
    ProgressWindow::Updating(*dialog_);
    lastShown_ = std::chrono::steady_clock::now();
    // The bar stops short of its end until the last file is done.
    const uint64_t at = std::min(base_ + value, range_ > 0 ? range_ - 1 : 0);
    if (lineFitted_)
        return dialog_->Update(Scaled(at), line_);
    line_ = FitLine(dialog_.get(), line_);
    lineFitted_ = true;
    const bool go = dialog_->Update(Scaled(at), line_);
    // A longer line widens the window to the right: it is kept on the screen.
    if (dialog_) {
        PlaceDialog(*dialog_);
        NameBar(*dialog_);
    }
    return go;
}

int BatchProgress::Scaled(uint64_t value) const
{
    return static_cast<int>(value >> shift_);
}
