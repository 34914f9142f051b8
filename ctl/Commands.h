// SPDX-License-Identifier: Apache-2.0
// The ferroxctl commands and the table that names them.
#pragma once

#include <vector>

#include <wx/string.h>

#include "ctl/Cli.h"

namespace ctl {

struct Invocation {
    CommonOptions common;
    ParsedArgs args;
};

struct Command {
    const char* name;     // as typed: "encrypt", "keys create", ...
    const char* synopsis; // the arguments, for the overview
    const char* help;     // the text of "--help"
    std::vector<OptionSpec> options;
    int (*run)(const Invocation&);
    bool unlocks = false; // it needs the keys' secrets or changes the keychain: a protected one is unlocked first
};

const std::vector<Command>& Commands();

int RunEncrypt(const Invocation& inv);
int RunDecrypt(const Invocation& inv);
int RunVerify(const Invocation& inv);
int RunList(const Invocation& inv);
int RunDelete(const Invocation& inv);
int RunKeysList(const Invocation& inv);
int RunKeysExport(const Invocation& inv);
int RunKeysImport(const Invocation& inv);
int RunKeysCreate(const Invocation& inv);
int RunKeychainProtect(const Invocation& inv);
int RunKeychainChangePassphrase(const Invocation& inv);
int RunKeychainUnprotect(const Invocation& inv);
int RunKeychainStatus(const Invocation& inv);

// Runs the program on its arguments (without the program name).
int Main(const std::vector<wxString>& words);

} // namespace ctl
