// SPDX-License-Identifier: Apache-2.0
// What the program says about itself besides its name and version, in the
// About box and in "ferroxctl --version": the copyright notice and the
// licence under which it is distributed (the files LICENSE and NOTICE).
#pragma once

namespace fx {

constexpr const char* kCopyrightNotice = "(C) 2026 theFerrox developers";
constexpr const char* kLicenceNotice = "Licensed under the Apache License 2.0";

} // namespace fx
