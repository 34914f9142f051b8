// SPDX-License-Identifier: Apache-2.0
#include "core/config/KeychainMessages.h"

#include "core/config/SharedConfig.h"
#include "core/io/File.h"

namespace fx {

KeyMessage KeychainFailure(const ConfigResult& r)
{
    const wxString caption = "Keychain Not Saved";
    switch (r.status) {
    case ConfigStatus::Ok:
    case ConfigStatus::Abandoned:
        return {};
    case ConfigStatus::Busy:
        return {caption, "The keychain " + r.path + " " + ConfigProblem(r) + ". Nothing was changed."};
    case ConfigStatus::Vanished:
        return {caption, "The keychain " + r.path + " is no longer there. Nothing was changed."};
    case ConfigStatus::Faulty:
        return {caption, "The keychain " + r.path + " " + ConfigProblem(r) + ", so it is only read. "
                                                                            "Nothing was changed."};
    case ConfigStatus::NotRegular:
    case ConfigStatus::TooLarge:
        return {caption, "The keychain " + r.path + " " + ConfigProblem(r) + ". Nothing was changed."};
    case ConfigStatus::ReadFailed:
        return {caption, "The keychain " + r.path + " could not be read (" + SysText(r.err) + "). Nothing was changed."};
    case ConfigStatus::WriteFailed:
        return {caption, "The keychain " + r.path + " could not be saved (" + SysText(r.err) + "). Nothing was changed."};
    }
    return {};
}

KeyMessage SkippedKeychainMessage(const ConfigResult& r, const wxString& used)
{
    return {"Keychain Not Used", "The keychain in the program folder, " + r.path + ", " + ConfigProblem(r)
                                     + ". Your own keychain, " + used + ", is used instead."};
}

wxString SystemFolderReason()
{
    return "it is a folder of the system, where programs are installed for every user";
}

wxString OthersFolderReason(const wxString& owner)
{
    return "the folder belongs to another user (" + owner + ")";
}

wxString SharedFolderReason()
{
    return "other users may write in the folder";
}

wxString UnknownFolderReason(int err)
{
    return "the folder could not be examined (" + SysText(err) + ")";
}

} // namespace fx
