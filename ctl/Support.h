// SPDX-License-Identifier: Apache-2.0
// What the ferroxctl commands share: the keychain they work on, file checks,
// a progress line on the terminal and interruption.  The texts for the
// outcomes of vault operations come from the core (core/vault/Outcome.h).
#pragma once

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "ctl/Cli.h"
#include "core/io/Paths.h"
#include "core/keys/KeyStore.h"
#include "core/vault/VaultFile.h"

namespace ctl {

// The keychain the options name (--keychain, else the program folder's,
// else the per-user file), with its keys read now.  Changes go through the
// store's transactions; nothing is written when the session ends.
class KeychainSession {
public:
    explicit KeychainSession(const CommonOptions& options);
    KeychainSession(const KeychainSession&) = delete;
    KeychainSession& operator=(const KeychainSession&) = delete;

    fx::KeyStore& Keys() { return keys_; }
    const wxString& Path() const { return keys_.Path(); }
    // False when the keychain could not be read (an error was printed).
    bool Readable() const { return readable_; }

    // The keys a vault file may be encrypted with.
    fx::KeyLookup Lookup() const;

private:
    fx::KeyStore keys_;
    bool readable_ = false;
};

// The path helpers of the core, by their short names.
using fx::Absolute;
using fx::BaseName;
using fx::Exists;
using fx::IsDirectory;
using fx::IsRegularFile;
using fx::ParentDir;
using fx::SameFile;
using fx::TrimDir;

// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT during encrypt or decrypt: the work
// in hand is cancelled at its next piece and no further file is started.  A
// second signal ends the process at once.
void CatchInterrupts();
bool Interrupted();

// Progress of one file as a line on stderr, redrawn in place; shown only
// when stderr is a terminal and --quiet was not given.  It also carries an
// interruption into the engine.
class TerminalProgress : public fx::ProgressObserver {
public:
    TerminalProgress(bool show, const wxString& label);
    void Begin(uint64_t range) override;
    bool Update(uint64_t value) override;
    void End() override;
    bool Cancelled() override;   // Ctrl-C (or another stopping signal) since the start

    static bool Wanted(const CommonOptions& options);

private:
    void Draw(uint64_t value) const;

    bool show_;
    wxString label_;
    uint64_t range_ = 0;
    bool stopped_ = false;
};

} // namespace ctl
