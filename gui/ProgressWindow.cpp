#include "gui/ProgressWindow.h"

#include <algorithm>
#include <climits>

namespace {
ProgressWindow::ShownHook& Hook()
{
    static ProgressWindow::ShownHook hook;
    return hook;
}
}

void ProgressWindow::SetShownHook(ShownHook hook)
{
    Hook() = std::move(hook);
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
    shift_ = 0;
    while ((range_ >> shift_) > static_cast<uint64_t>(INT_MAX))
        ++shift_;
    dialog_ = std::make_unique<wxProgressDialog>(
        title_, message_, Scaled(range_), parent_,
        wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    if (Hook())
        Hook()(*dialog_);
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
