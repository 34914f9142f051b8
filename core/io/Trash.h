// SPDX-License-Identifier: Apache-2.0
// The desktop's trash (the freedesktop trash, through GIO): a file moved
// there can be restored by the file manager.
#pragma once

#include <wx/string.h>

namespace fx {

enum class TrashStatus {
    Trashed,      // in the trash now
    Unavailable,  // this file system has no trash the desktop can reach
    Failed,       // the move failed (`reason` says why)
};

// Moves the file `path` to the trash of its file system.
[[nodiscard]] TrashStatus MoveToTrash(const wxString& path, wxString* reason);

} // namespace fx
