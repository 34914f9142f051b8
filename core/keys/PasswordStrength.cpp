// SPDX-License-Identifier: Apache-2.0
#include "core/keys/PasswordStrength.h"

#include <wx/translation.h>
#include <cstdlib>
#include <string>

namespace fx {

namespace {

// Scores a password by adding points for length and mixed character classes and taking points off
// for repeats, neighbours of one class and sequences. PasswordStrength fills its counters in one
// pass, runs CountRuns over a lowered copy, and only then combines the totals and limits them to
// 0..100. StrengthWord turns that score into a word, which StrengthLine puts into the text shown.
bool IsCapital(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool IsSmall(wchar_t c) { return c >= L'a' && c <= L'z'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Counts a sequence found when the text holds the triplet at position k of
// `forward` or of `backward`, for k = 0 .. last (each k at most once).
int CountRuns(const std::wstring& text, const wchar_t* forward, const wchar_t* backward, int last)
{
    // `last` may be at most the sequence's length minus 3, so that each piece looked for is a full
    // triplet. "abcd" counts two: "abc" and "bcd".
    const std::wstring fwd(forward), bwd(backward);
    int runs = 0;
    for (int k = 0; k <= last; ++k) {
        if (text.find(fwd.substr(k, 3)) != std::wstring::npos ||
            text.find(bwd.substr(k, 3)) != std::wstring::npos)
            ++runs;
    }
    return runs;
}

// Consecutive count of one character class: position i directly follows the
// previous position of the same class.
struct ClassCount {
    int count = 0;
    int consecutive = 0;
    // Not -1, or a character at position 0 would count as following another.
    int previous = -2;

    void Add(int i)
    {
        ++count;
        if (i == previous + 1)
            ++consecutive;
        previous = i;
    }
};

} // namespace

int PasswordStrength(const wxString& password)
{
    // wxString holds wchar_t code points here, one per Unicode character.
    const std::wstring text = password.ToStdWstring();
    const int n = static_cast<int>(text.size());
    if (n == 0)
        return 0;

    int score = 4 * n;
    ClassCount capitals, smalls, digits;
    int symbols = 0;
    int middle = 0;
    int repeatDeduction = 0;  // RI
    int repeated = 0;         // R

    for (int i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        const bool inside = i > 0 && i < n - 1;
        // Non-ASCII letters end up as symbols; an underscore adds only to the length and the
        // repeats.
        if (IsCapital(c)) {
            capitals.Add(i);
        } else if (IsSmall(c)) {
            smalls.Add(i);
        } else if (IsDigit(c)) {
            if (inside)
                ++middle;
            digits.Add(i);
        } else if (c != L'_') {
            if (inside)
                ++middle;
            ++symbols;
        }

        bool hasTwin = false;
        for (int j = 0; j < n; ++j) {
            if (j != i && text[j] == c) {
                hasTwin = true;
                repeatDeduction += n / std::abs(j - i);
            }
        }
        if (hasTwin) {
            ++repeated;
            // The running total is divided, not just this character's share: "aab" gives 3, 3 / 2
            // = 1, 1 + 3 = 4, 4 / 1 = 4. Once every character has a twin the divisor would be 0,
            // so that division is left out.
            if (n - repeated != 0)
                repeatDeduction /= n - repeated;
        }
    }

    // Sequences are looked for case-blind; only ASCII letters take part in them.
    std::wstring lower = text;
    for (wchar_t& c : lower)
        if (IsCapital(c))
            c = c - L'A' + L'a';
    const int letterRuns =
        CountRuns(lower, L"abcdefghijklmnopqrstuvwxyz", L"zyxwvutsrqponmlkjihgfedcba", 22);
    const int digitRuns = CountRuns(lower, L"01234567890", L"09876543210", 7);
    const int symbolRuns = CountRuns(lower, L")!@#$%^&*()", L")(*&^%$#@!)", 7);

    if (capitals.count > 0 && capitals.count < n)
        score += 2 * (n - capitals.count);
    if (smalls.count > 0 && smalls.count < n)
        score += 2 * (n - smalls.count);
    if (digits.count > 0 && digits.count < n)
        score += 4 * digits.count;
    if (symbols > 0)
        score += 6 * symbols;
    if (middle > 0)
        score += 2 * middle;

    const bool letters = capitals.count > 0 || smalls.count > 0;
    if (letters && symbols == 0 && digits.count == 0)
        score -= n;
    if (digits.count > 0 && !letters && symbols == 0)
        score -= n;
    if (repeated > 0)
        score -= repeatDeduction;
    score -= 2 * (capitals.consecutive + smalls.consecutive + digits.consecutive);
    score -= 3 * (letterRuns + digitRuns + symbolRuns);

    // Above 8 characters the length meets one condition and two classes suffice; otherwise all
    // four are needed. "Abcdef1!" stands at 44 here, meets four and ends at 52, "Good".
    const int met = (n > 8 ? 1 : 0) + (capitals.count > 0 ? 1 : 0) + (smalls.count > 0 ? 1 : 0) +
                    (digits.count > 0 ? 1 : 0) + (symbols > 0 ? 1 : 0);
    const int needed = n > 8 ? 3 : 4;
    if (met >= needed)
        score += 2 * met;

    if (score > 100)
        score = 100;
    if (score < 0)
        score = 0;
    return score;
}

wxString StrengthWord(int score)
{
    if (score < 20)
        return _("Very Weak");
    if (score < 40)
        return _("Weak");
    if (score < 60)
        return _("Good");
    if (score < 80)
        return _("Strong");
    return _("Very Strong");
}

wxString StrengthLine(int score)
{
    // TRANSLATORS: %s is one of "Very Weak", "Weak", "Good", "Strong", "Very Strong".
    return wxString::Format(_("Strength: %s"), StrengthWord(score));
}

wxString NoPasswordStrengthLine()
{
    return _("Strength: Too Short");
}

} // namespace fx
