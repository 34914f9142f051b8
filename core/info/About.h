// SPDX-License-Identifier: Apache-2.0
// What the program says about itself besides its name and version, in the
// About box and in "ferroxctl --version": the copyright notice and the
// licence under which it is distributed (the files LICENSE and NOTICE).
#pragma once

namespace fx {

constexpr const char* kCopyrightNotice = "(C) 2026 theFerrox developers";
constexpr const char* kLicenceNotice = "Licensed under the Apache License 2.0";

// "theferrox --help": the window program takes no arguments of its own.
constexpr const char* kWindowUsage =
    "Usage: theferrox [--help | --version] [FILE...]\n"
    "\n"
    "Opens theFerrox's window: the keychain's keys and the vaults of encrypted\n"
    "files.  ferroxctl does the same work from the command line (ferroxctl --help).\n"
    "Each FILE is encrypted into the current vault with the selected key (asked\n"
    "for when none is selected).  When the window already runs, the files go to\n"
    "it and no second window opens; without files it comes to the front.\n"
    "\n"
    "  --help      show this text and exit\n"
    "  --version   show the version, the copyright notice and the licence, and exit\n";

} // namespace fx
