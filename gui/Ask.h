// SPDX-License-Identifier: Apache-2.0
// The window's one way of asking a question of the core's wording: Yes and
// No, with the default button the question itself names.
#pragma once

#include <wx/string.h>

#include "core/vault/Batch.h"

class wxWindow;

namespace fx {
struct KeyMessage;
}

// Yes/No; true for Yes.  The default button is No when `noDefault`.
bool Ask(wxWindow* parent, const wxString& caption, const wxString& text, bool noDefault);
// A question of the outcome table or of the key messages.
bool Ask(wxWindow* parent, const fx::Outcome& question);
bool Ask(wxWindow* parent, const fx::KeyMessage& question);

// The replace question inside a batch: Yes, No, "Yes to all", "No to all";
// Escape and the close box answer "No to all".
fx::Reply AskInBatch(wxWindow* parent, const fx::Outcome& question);
