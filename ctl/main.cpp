// SPDX-License-Identifier: Apache-2.0
// ferroxctl: theFerrox's vaults and keychain from the command line.
#include <cstdio>
#include <memory>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

#include "ctl/Commands.h"
#include "core/vault/VaultFormat.h"
#include "core/config/Translations.h"
#include "core/crypto/Crypto.h"

namespace {

// Log lines of the core in the tool's own style.
class ToolLogFormatter : public wxLogFormatter {
public:
    wxString Format(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) const override
    {
        const wxString kind = level <= wxLOG_Error ? _("error: ") : level == wxLOG_Warning ? _("warning: ") : wxString();
        return wxString("ferroxctl: ") + kind + msg;
    }
};

// Sends the toolkit's log to stderr while it lives.
class LogToStderr {
public:
    LogToStderr() : target_(std::make_unique<wxLogStderr>())
    {
        // The target owns its formatter; SetFormatter hands back the former one, which is the
        // caller's to delete.
        delete target_->SetFormatter(new ToolLogFormatter);
        previous_ = wxLog::SetActiveTarget(target_.get());
    }
    ~LogToStderr()
    {
        // Pending lines go out while this target is still active; target_ is freed only after this
        // body, when the log no longer points to it.
        wxLog::FlushActive();
        wxLog::SetActiveTarget(previous_);
    }
    LogToStderr(const LogToStderr&) = delete;
    LogToStderr& operator=(const LogToStderr&) = delete;

private:
    std::unique_ptr<wxLogStderr> target_;
    wxLog* previous_ = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk()) {
        std::fputs("ferroxctl: cannot initialise the toolkit\n", stderr);
        return ctl::kExitFailed;
    }
    LogToStderr log;
    // The user's language for every message from here on.
    fx::UseUserLanguage(wxStandardPaths::Get().GetExecutablePath());

    std::vector<wxString> words;
    for (int i = 1; i < argc; ++i) {
        const wxString word = wxString::FromUTF8(argv[i]);
        if (word.empty() && argv[i][0] != '\0')
            return ctl::UsageError("", _("an argument is not valid UTF-8"));
        words.push_back(word);
    }
    fx::RegisterCrypto();
    return ctl::Main(words);
}
