// SPDX-License-Identifier: Apache-2.0
#include "core/vault/FolderMessages.h"

#include <algorithm>
#include <climits>

#include <wx/translation.h>

namespace fx {

// Turns a refused folder, an entry left out of a walk and a reached watch limit into translated
// sentences for the user. Each function picks its sentence from its arguments alone and keeps no
// state. The constant text is looked up in the translations first and the paths are put in
// afterwards, so a path never becomes part of the lookup or of the format.
wxString FolderRefusalText(FolderRefusal refusal, const wxString& folder, const wxString& vault,
                           const wxString& reason)
{
    // There is no default case: None leaves the switch and gets the empty string at the end, as
    // does a value outside the enumeration.
    switch (refusal) {
    case FolderRefusal::None:
        break;
    case FolderRefusal::Unreadable:
        return wxString::Format(_("Cannot encrypt the folder %s: %s"), folder, reason);
    case FolderRefusal::BadName:
        return wxString::Format(_("Cannot encrypt %s: its name is not valid UTF-8"), folder);
    case FolderRefusal::IsVault:
        return wxString::Format(_("Cannot encrypt the folder %s: it is a vault folder"), folder);
    case FolderRefusal::InsideVault:
        return wxString::Format(_("Cannot encrypt the folder %s: it is inside the vault folder %s"), folder, vault);
    case FolderRefusal::HoldsVault:
        return wxString::Format(_("Cannot encrypt the folder %s: it holds the vault folder %s"), folder, vault);
    }
    return wxString();
}

wxString TreeSkipText(TreeSkip why, const wxString& path, const wxString& reason)
{
    // Only Unreadable uses `reason`; for the other kinds the sentence itself says why.
    switch (why) {
    case TreeSkip::Link:
        return wxString::Format(_("%s: skipped, it is a symbolic link (links are not followed)"), path);
    case TreeSkip::Device:
        return wxString::Format(_("%s: skipped, it is a device"), path);
    case TreeSkip::Fifo:
        return wxString::Format(_("%s: skipped, it is a named pipe"), path);
    case TreeSkip::Socket:
        return wxString::Format(_("%s: skipped, it is a socket"), path);
    case TreeSkip::Other:
        return wxString::Format(_("%s: skipped, it is neither a file nor a folder"), path);
    case TreeSkip::BadName:
        return wxString::Format(_("%s: skipped, its name is not valid UTF-8"), path);
    case TreeSkip::Unreadable:
        return wxString::Format(_("%s: skipped, the folder cannot be read: %s"), path, reason);
    }
    return wxString();
}

wxString WatchLimitText(uint64_t limit)
{
    // Without a known limit there is no number to name, so this sentence has no count and no
    // plural.
    if (limit == 0)
        return _("Not every folder of the vault can be watched: the system's limit of watches "
                 "(fs.inotify.max_user_watches) is reached. The file list is refreshed when the window is "
                 "activated.");
    // The type that %llu expects, whatever type uint64_t stands for on the platform.
    const unsigned long long n = static_cast<unsigned long long>(limit);
    // The plural form is chosen by an unsigned int, so the count is capped for that choice:
    // 4294967297 would otherwise wrap to 1 and pick the singular. The number printed is still the
    // full n.
    return wxString::Format(wxPLURAL("Not every folder of the vault can be watched: the system allows %llu watch "
                                     "(fs.inotify.max_user_watches). The file list is refreshed when the window "
                                     "is activated.",
                                     "Not every folder of the vault can be watched: the system allows %llu watches "
                                     "(fs.inotify.max_user_watches). The file list is refreshed when the window "
                                     "is activated.",
                                     static_cast<unsigned>(std::min<unsigned long long>(n, UINT_MAX))),
                            n);
}

wxString WatchLimitCaption()
{
    return _("Folders Not Watched");
}

} // namespace fx
