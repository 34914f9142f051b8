// SPDX-License-Identifier: Apache-2.0
#include "core/config/KeychainMessages.h"

#include "core/config/SharedConfig.h"
#include "core/io/File.h"

namespace fx {

// Turns the result of a keychain transaction into the caption and sentence shown to the user, with
// the real path from the result in the text. Statuses that have a system error number add its
// description. Ok and Abandoned give an empty message, so a caller can ask empty() whether there
// is anything to show.
KeyMessage KeychainFailure(const ConfigResult& r)
{
    const wxString caption = "Keychain Not Saved";
    switch (r.status) {
    case ConfigStatus::Ok:
    case ConfigStatus::Abandoned:
        return {};
    case ConfigStatus::Busy:
        return {caption, "The keychain " + r.path + " is busy: another program is changing it. Nothing was changed."};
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
    // The switch has no default, so a compiler can warn when a status is added to the enumeration
    // without a message.
    return {};
}

} // namespace fx
