// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "core/keys/PasswordStrength.h"

// Every expected score is worked out by hand from the scoring rules; the
// comment gives the sum.
TEST(PasswordStrength, ScoresFollowTheRules)
{
    // The text is wide so that rows can hold non-ASCII characters; why is printed only when a row
    // fails.
    struct Case { const wchar_t* text; int score; const char* why; };
    // Each character starts at 4 points and the total is clamped to 0..100. In aA1!bB2@ each pair
    // of letters of one case adds (8 - 2) * 2 = 12, two digits add 2 * 4 and two symbols 2 * 6.
    // Length counts as a requirement only above eight characters: those eight meet four, the added
    // a makes five and reaches exactly 100 without the clamp.
    const Case cases[] = {
        {L"", 0, "empty"},
        {L"a", 3, "4 - 1 letters only"},
        {L"qwhzmkpb", 10, "32 - 8 letters only - 2*7 consecutive small"},
        {L"aaaaaaaa", 0, "10 - repeat deduction 66, clamped"},
        {L"aA1!bB2@", 90, "32 +12 +12 +8 +12, 3 middle +6, requirements 4 +8"},
        {L"aA1!aA1!", 85, "82, repeats: pairs four apart leave RI 5, +8"},
        {L"aA1!bB2@a", 100, "36 +14 +12 +8 +12, 4 middle +8, RI 0, requirements 5 +10"},
        {L"aA1!bB2@cC3#", 100, "134 before the clamp"},
        // Sequences: the last triplet of each string is never looked at.
        {L"abc", 2, "12 - 3 - 2*2 consecutive - 3 run"},
        {L"ABC", 2, "runs are found case-blind"},
        {L"wxy", 2, "forward triplet k=22"},
        {L"xyz", 5, "forward triplet k=23 is never tested"},
        {L"dcb", 2, "backward triplet k=22"},
        {L"cba", 5, "backward triplet k=23 is never tested"},
        {L"lmnonm", 1, "lmn and onm share k=11 and count once, mno k=12; RI 1"},
        {L"ABcd", 10, "16 +4 +4 -4 -2 -2 - 2 runs (abc, bcd)"},
        // Digits.
        {L"1234", 4, "16, 2 middle +4, digits only -4, 3 consecutive -6, 2 runs -6"},
        {L"0987", 4, "098 and 987 are backward digit runs"},
        {L"8901", 10, "890 is never tested"},
        // Symbols, non-ASCII characters and the underscore.
        {L"!@#", 29, "12 +18, 1 middle +2, symbol run -3"},
        {L"\u00e9", 10, "a non-ASCII letter is a symbol: 4 + 6"},
        {L"\U0001F600", 10, "one character outside the BMP counts once"},
        {L"a_b", 11, "12 +2, letters only -3; the underscore counts nowhere"},
        {L"___", 0, "only repeats: 12 - 12"},
        // Requirements with a threshold of 3 above eight characters.
        {L"password1", 33, "36 +2 +4 - 14 consecutive - 1 repeat, requirements 3 +6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.score, fx::PasswordStrength(wxString(c.text))) << c.why;
}

// Bands are 20 points wide, except that the last also takes in 100.
TEST(PasswordStrength, WordsForScoreBands)
{
    struct Case { int score; const char* word; };
    // The rows hold both ends of each band, so a comparison off by one fails: 19 is still Very
    // Weak, 20 already Weak.
    const Case cases[] = {
        {0, "Very Weak"}, {19, "Very Weak"}, {20, "Weak"}, {39, "Weak"}, {40, "Good"},
        {59, "Good"}, {60, "Strong"}, {79, "Strong"}, {80, "Very Strong"}, {100, "Very Strong"},
    };
    // The score is printed on failure because two rows share each word.
    for (const Case& c : cases)
        EXPECT_EQ(wxString(c.word), fx::StrengthWord(c.score)) << c.score;
}
