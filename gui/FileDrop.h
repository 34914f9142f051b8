// SPDX-License-Identifier: Apache-2.0
// A drop target for files: a drop runs the action the target was made with.
#pragma once

#include <functional>
#include <utility>

#include <wx/dnd.h>

class FileDrop : public wxFileDropTarget {
public:
    // What a drop does with the dropped files; true when it took them.  The
    // action is a command: nothing happens behind a dialog or under a
    // running command (the action begins an Activity, and gives false).
    using Action = std::function<bool(const wxArrayString& paths)>;

    explicit FileDrop(Action action) : action_(std::move(action)) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
    Action action_;
};
