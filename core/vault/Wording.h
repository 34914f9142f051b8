// SPDX-License-Identifier: Apache-2.0
// What the vault layer's tables of words share (Outcome.cpp, Labels.cpp):
// the translation of a row's text, the filling in of its placeholders, and
// the check that a table holds one row per value of its enum, in order.
// Not for the front ends: they take their words from Outcome.h and Labels.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <wx/string.h>

namespace fx::wording {

// The translation of a table's UTF-8 text (marked with wxTRANSLATE where it
// is written); an empty text stays empty.
[[nodiscard]] wxString Tr(const char* text);

// `text` with its placeholders filled in, in one pass, so that a "%" in a
// path or a detail stays as it is: %S the subject shown printable (`shown`),
// %X the subject as it is, %D the detail, %R ": " and the detail when there
// is one, %N `got`, %M the size of a vault file's header, %C `code`.
[[nodiscard]] wxString Fill(const wxString& text, const wxString& subject, const wxString& shown,
                            const wxString& detail, uint64_t got = 0, int code = 0);

// `text` with %I and %T filled in with `number` and `total`, and, when
// `subject` is given, %S with it (as it is: the caller shows it printable).
[[nodiscard]] wxString Counted(const wxString& text, size_t number, size_t total,
                               const wxString* subject = nullptr);

// True when row i of `rows` is the row of the enum's value i, for each i:
// a table indexed by its enum checks it with a static_assert, so that a
// missing or misplaced row fails the build.
template <class Row, size_t N>
constexpr bool InOrder(const std::array<Row, N>& rows)
{
    for (size_t i = 0; i < N; ++i)
        if (static_cast<size_t>(rows[i].id) != i)
            return false;
    return true;
}

} // namespace fx::wording
