// SPDX-License-Identifier: Apache-2.0
// Drop target of the key list: a dropped key file is imported.
#pragma once

#include <wx/dnd.h>

class dropFrame;

class DnDFile2 : public wxFileDropTarget {
public:
    explicit DnDFile2(dropFrame* owner) : owner_(owner) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
    dropFrame* owner_;
};
