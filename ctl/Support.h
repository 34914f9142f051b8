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

// Opens the keychain the options name (or the one the location rule picks),
// installs it as the toolkit's current configuration and loads its keys.  The
// keychain is released (pending changes saved) when the session ends.  Only a
// session that `writes` creates a missing keychain folder.
class KeychainSession {
public:
    enum Access { ReadOnly, Writes };
    KeychainSession(const CommonOptions& options, Access access);
    ~KeychainSession();
    KeychainSession(const KeychainSession&) = delete;
    KeychainSession& operator=(const KeychainSession&) = delete;

    fx::KeyStore& Keys() { return keys_; }
    const wxString& Path() const { return path_; }

    // Finds the key a vault file names (exact name, or the one longer name
    // that begins with a full 16-byte field).
    fx::KeyLookup Lookup() const;

private:
    fx::KeyStore keys_;
    wxString path_;
};

// Where a keychain is looked for when no --keychain is given.
wxString DefaultKeychainPath();

// The path helpers of the core, by their short names.
using fx::Absolute;
using fx::BaseName;
using fx::Exists;
using fx::IsDirectory;
using fx::IsRegularFile;
using fx::ParentDir;
using fx::SameFile;
using fx::TrimDir;

// Ctrl-C and SIGTERM during encrypt or decrypt: the work in hand is
// cancelled at its next progress step (so no temporary file stays behind)
// and no further file is started.  A second signal ends the process at once.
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

    static bool Wanted(const CommonOptions& options);

private:
    void Draw(uint64_t value) const;

    bool show_;
    wxString label_;
    uint64_t range_ = 0;
    bool stopped_ = false;
};

} // namespace ctl
