// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "core/config/StartupDir.h"

// The folder is what precedes the .app component. Contents/MacOS alone is not enough: without an
// .app folder above it the result is empty.
TEST(BundleParentFolder, FindsTheFolderHoldingTheBundle)
{
    struct Case { const char* exe; const char* folder; };
    const Case cases[] = {
        {"/opt/x/theFerrox.app/Contents/MacOS/theFerrox", "/opt/x"},
        {"/opt/x/bin/theFerrox", ""},
        {"/opt/x/Contents/MacOS/theFerrox", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wxString(c.folder), fx::BundleParentFolder(c.exe)) << c.exe;
}
