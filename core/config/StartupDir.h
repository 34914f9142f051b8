// SPDX-License-Identifier: Apache-2.0
// The bundle working-directory rule: started with "/" or from inside the
// bundle's "Contents/MacOS" folder, the program works in the folder that holds
// the bundle, so that its program-folder keychain and its images are found.
#pragma once

#include <wx/string.h>

namespace fx {

// The folder holding the bundle of `executable` (".../X.app/Contents/MacOS/prog"),
// or empty when the executable does not lie in a bundle.
wxString BundleParentFolder(const wxString& executable);

// Applies the rule to the current working directory.  Returns true when it changed it.
bool ApplyBundleWorkingDirectory(const wxString& executable);

} // namespace fx
