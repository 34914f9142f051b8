// SPDX-License-Identifier: Apache-2.0
#include "core/vault/Wording.h"

#include <wx/translation.h>

#include "core/vault/VaultFormat.h"

namespace fx::wording {

// Turns table texts into the words a user reads: Tr looks up a translation, Fill and Counted put
// values in place of a text's placeholders. Both hand Scan a function that knows their letters, so
// the handling of "%" itself is in one place. No state is kept between calls.
wxString Tr(const char* text)
{
    // The empty message id of a gettext catalogue holds the catalogue's header, so an empty text
    // is not looked up.
    if (!text || !*text)
        return wxString();
    return wxGetTranslation(wxString::FromUTF8(text));
}

namespace {

// `text` with each "%" and letter that `put` fills in (put(letter, out)
// appends to out and returns true) replaced, in one pass; any other "%"
// stays as it is.
template <class Put>
wxString Scan(const wxString& text, Put put)
{
    wxString out;
    for (auto it = text.begin(); it != text.end(); ++it) {
        const auto next = it + 1;
        // The end is tested before `next` is read, so a "%" that ends the text is simply copied.
        if (*it == '%' && next != text.end() && put(static_cast<wxChar>(*next), out)) {
            ++it;
            continue;
        }
        out += *it;
    }
    return out;
}

} // namespace

wxString Fill(const wxString& text, const wxString& subject, const wxString& shown, const wxString& detail,
              uint64_t got, int code)
{
    return Scan(text, [&](wxChar c, wxString& out) {
        switch (c) {
        case 'S': out += shown; return true;
        case 'X': out += subject; return true;
        case 'D': out += detail; return true;
        case 'R':
            // Without a detail %R still counts as filled in, so it vanishes instead of staying in
            // the text.
            if (!detail.empty())
                out += ": " + detail;
            return true;
        case 'M': out += wxString::Format("%d", static_cast<int>(kHeaderSize)); return true;
        case 'N': out += wxString::Format("%d", static_cast<int>(got)); return true;
        case 'C': out += wxString::Format("%d", code); return true;
        default: return false;
        }
    });
}

wxString Counted(const wxString& text, size_t number, size_t total, const wxString* subject)
{
    return Scan(text, [&](wxChar c, wxString& out) {
        if (c == 'I' || c == 'T')
            out += wxString::Format("%zu", c == 'I' ? number : total);
        else if (c == 'S' && subject)
            out += *subject;
        else
            return false;
        return true;
    });
}

} // namespace fx::wording
