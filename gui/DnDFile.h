// SPDX-License-Identifier: Apache-2.0
// Drop target of the file list: dropped files are encrypted into the vault.
#pragma once

#include <wx/dnd.h>

class dropFrame;

class DnDFile : public wxFileDropTarget {
public:
    explicit DnDFile(dropFrame* owner) : owner_(owner) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
    dropFrame* owner_;
};
