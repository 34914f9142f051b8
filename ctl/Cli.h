// SPDX-License-Identifier: Apache-2.0
// Command-line plumbing of ferroxctl: exit codes, argument parsing, output.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

namespace ctl {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Options every command accepts, before or after the command name.
struct CommonOptions {
    wxString keychain;  // empty: the window program's location rule
    wxString passphraseFile;  // --passphrase-file: the protected keychain's passphrase ("-": standard input)
    bool quiet = false;
};

struct OptionSpec {
    std::string name;  // long name without the dashes
    char shortName;    // 0 when there is none
    bool takesValue;
};

struct ParsedArgs {
    std::vector<std::pair<std::string, wxString>> values;  // options with a value, in order
    std::vector<std::string> flags;                        // options without a value
    std::vector<wxString> operands;
    bool help = false;

    bool Has(const std::string& flag) const;
    // The last value given for the option, or null.
    const wxString* Value(const std::string& name) const;
};

// Parses the words after a command name.  "--name value", "--name=value",
// "-x" and "--" (end of options) are understood; the common options are
// accepted everywhere and stored in `common`.  Returns false with `error` set
// on a usage error.
bool ParseArgs(const std::vector<wxString>& words, const std::vector<OptionSpec>& options,
               ParsedArgs* out, CommonOptions* common, wxString* error);

// Output in UTF-8.  Error() prefixes the program name and goes to stderr.
void Out(const wxString& line);
void Error(const wxString& message);

// A usage error: the message, a pointer to the help, exit code 2.
int UsageError(const wxString& command, const wxString& message);

} // namespace ctl
