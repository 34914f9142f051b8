// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <wx/string.h>

namespace fx {

// Password strength score 0..100 (characters are Unicode characters).
int PasswordStrength(const wxString& password);

// "Very Weak", "Weak", "Good", "Strong" or "Very Strong".
wxString StrengthWord(int score);

// The key dialog's strength line: "Strength: " and the word of `score`; before
// any password is typed, "Strength: Too Short".
wxString StrengthLine(int score);
wxString NoPasswordStrengthLine();

} // namespace fx
