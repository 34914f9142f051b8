// SPDX-License-Identifier: Apache-2.0
#include "core/config/KeychainMessages.h"

#include <wx/translation.h>

#include "core/config/SharedConfig.h"
#include "core/io/File.h"

namespace fx {

// Success and a change given up by its caller both yield a message whose empty() is true, so a
// caller can pass in any result and show only what is not empty.
KeyMessage KeychainFailure(const ConfigResult& r)
{
    const wxString caption = _("Keychain Not Saved");
    // TRANSLATORS: "The keychain PATH" and what is wrong with it, a phrase
    // that follows a file's name ("is busy: another program is changing it").
    const wxString unchanged = _("The keychain %s %s. Nothing was changed.");
    // There is no default label: a status not named here drops to the empty message at the end and
    // would look like success, so a new status needs its own case.
    switch (r.status) {
    case ConfigStatus::Ok:
    case ConfigStatus::Abandoned:
        return {};
    // ConfigProblem picks the phrase by r.refusal: the file was emptied, it kept changing, or the
    // folder's lock was not had in time.
    case ConfigStatus::Busy:
        return {caption, wxString::Format(unchanged, r.path, ConfigProblem(r))};
    case ConfigStatus::Vanished:
        return {caption, wxString::Format(_("The keychain %s is no longer there. Nothing was changed."), r.path)};
    case ConfigStatus::Faulty:
        return {caption, wxString::Format(_("The keychain %s %s, so it is only read. Nothing was changed."), r.path,
                                          ConfigProblem(r))};
    // For a keychain the size phrase gives 16 MiB and 524288 lines (16 MiB / 32), and says "would
    // be" when the change itself passes the limit.
    case ConfigStatus::NotRegular:
    case ConfigStatus::TooLarge:
        return {caption, wxString::Format(unchanged, r.path, ConfigProblem(r))};
    case ConfigStatus::ReadFailed:
        return {caption, wxString::Format(_("The keychain %s could not be read (%s). Nothing was changed."), r.path,
                                          SysText(r.err))};
    // Also covers a keychain folder that could not be made or opened for locking.
    case ConfigStatus::WriteFailed:
        return {caption, wxString::Format(_("The keychain %s could not be saved (%s). Nothing was changed."), r.path,
                                          SysText(r.err))};
    }
    return {};
}

// A damaged file can arrive with status Ok and its fault set; ConfigProblem then returns the
// fault's text, so the sentence still gives a cause.
KeyMessage SkippedKeychainMessage(const ConfigResult& r, const wxString& used)
{
    return {_("Keychain Not Used"),
            wxString::Format(_("The keychain in the program folder, %s, %s. Your own keychain, %s, is used instead."),
                             r.path, ConfigProblem(r), used)};
}

wxString SystemFolderReason()
{
    return _("it is a folder of the system, where programs are installed for every user");
}

wxString OthersFolderReason(const wxString& owner)
{
    return wxString::Format(_("the folder belongs to another user (%s)"), owner);
}

wxString SharedFolderReason()
{
    return _("other users may write in the folder");
}

wxString UnknownFolderReason(int err)
{
    return wxString::Format(_("the folder could not be examined (%s)"), SysText(err));
}

} // namespace fx
