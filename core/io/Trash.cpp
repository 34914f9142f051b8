// SPDX-License-Identifier: Apache-2.0
#include "core/io/Trash.h"

#include <cerrno>

#include <gio/gio.h>
#include <sys/stat.h>

#include "core/io/File.h"

namespace fx {

// Sends one path to the trash through GIO, after an lstat that reports a missing path first, and
// sorts GIO's error into Unavailable or Failed; `reason` may be null.
TrashStatus MoveToTrash(const wxString& path, wxString* reason)
{
    // A file that is not there says so in the system's words.
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as there.
    if (::lstat(OsPath(path).c_str(), &st) != 0) {
        if (reason)
            *reason = SysText(errno);
        return TrashStatus::Failed;
    }
    GFile* file = g_file_new_for_path(OsPath(path).c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (trashed)
        return TrashStatus::Trashed;
    // Must be read before the error is freed below.
    const bool unavailable = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
    if (reason)
        *reason = wxString::FromUTF8(error ? error->message : "");
    if (error)
        g_error_free(error);
    return unavailable ? TrashStatus::Unavailable : TrashStatus::Failed;
}

} // namespace fx
