// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <wx/string.h>

namespace fx {

// Password strength score 0..100 (characters are Unicode characters).
int PasswordStrength(const wxString& password);

// "Very Weak", "Weak", "Good", "Strong" or "Very Strong".
wxString StrengthWord(int score);

} // namespace fx
