// SPDX-License-Identifier: Apache-2.0
// Test entry for the window-free core: starts wxBase and runs the tests with
// log messages collected instead of printed.
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include "support/LogCapture.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 1;
    LogCapture::InstallGlobal();
    return RUN_ALL_TESTS();
}
