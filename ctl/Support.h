// SPDX-License-Identifier: Apache-2.0
// What the ferroxctl commands share: the keychain they work on, file checks,
// a progress line on the terminal and interruption.  The texts for the
// outcomes of vault operations come from the core (core/vault/Outcome.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <termios.h>

#include <wx/string.h>

#include "ctl/Cli.h"
#include "core/crypto/Secret.h"
#include "core/io/Paths.h"
#include "core/keys/KeyStore.h"
#include "core/vault/Batch.h"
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

// Turns terminal echo off for as long as it lives.
class NoEcho {
public:
    explicit NoEcho(int fd);
    ~NoEcho();
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    int fd_;
    termios saved_ {};
    bool active_ = false;
};

// Appends one byte of a secret.  A full buffer is copied into a larger one
// and wiped before the string lets it go, so that no buffer it outgrows is
// freed with part of the secret in it.
void AppendSecret(fx::SecretString& secret, char c);

// The keychain the options name, by the location rule (nothing printed).
wxString KeychainPathFor(const CommonOptions& options);

// Reads a passphrase: the first line of `path` ("-": standard input) without
// its line ending.  False with the reason printed.
[[nodiscard]] bool ReadPassphraseFile(const wxString& path, fx::SecretString& passphrase);
// Asks for a passphrase on the terminal (standard input), without echo, the
// prompt on standard error.  False when standard input is no terminal.
[[nodiscard]] bool AskPassphrase(const wxString& prompt, fx::SecretString& passphrase);

// For a command that needs the keys' secrets or changes the keychain: a
// protected keychain is unlocked in this process with the passphrase of
// --passphrase-file, else the login keyring's, else one asked on the
// terminal.  Returns -1 to go on (also for a keychain that is not protected
// or cannot be read: the command's own reading reports that), else the exit
// status, the refusal printed ("Wrong passphrase", or no passphrase to be had).
[[nodiscard]] int UnlockForCommand(const CommonOptions& options);

// Shows what a keychain change came to (its refusal or failure on stderr);
// the exit status for it.
[[nodiscard]] int Finish(const fx::KeyChange& change);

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

// Progress through many files as one line on stderr, redrawn in place: the
// core's "Checking 37 of 200: name".  Shown only when stderr is a terminal,
// --quiet was not given and stdout is not a terminal (there the lines the
// command prints show the progress themselves).  The line is drawn for the
// first and the last file and whenever the percentage done changes.
class CountProgress {
public:
    CountProgress(bool show, size_t total) : show_(show), total_(total) {}
    ~CountProgress();  // ends the line
    CountProgress(const CountProgress&) = delete;
    CountProgress& operator=(const CountProgress&) = delete;

    // File `number` (from 1) of the total is started.
    void Start(size_t number, const wxString& name);
    // Clears the line before a message on stderr; the next Start draws it again.
    void Clear();

    static bool Wanted(const CommonOptions& options);

private:
    bool show_;
    size_t total_;
    bool drawn_ = false;   // the line is on the terminal now
    bool redraw_ = true;   // the next Start draws, whatever its percentage
    size_t percent_ = 0;
};

// A batch on the terminal: a progress line per file, each failure reported
// as it happens, Ctrl-C as the cancel.  It asks nothing: consent comes from
// the options (--overwrite, --synced-ok), so a question is a refusal.
class TerminalBatch : public fx::BatchFront {
public:
    explicit TerminalBatch(bool showProgress) : show_(showProgress) {}
    void Begin(const wxString&, uint64_t) override {}
    bool StartFile(const fx::BatchStep& step) override;
    fx::ProgressObserver* Progress() override { return progress_ ? &*progress_ : nullptr; }
    void FinishFile() override { progress_.reset(); }
    void End() override {}
    fx::Reply Ask(const fx::Outcome&, bool) override { return fx::Reply::Refused; }
    void Failed(const fx::BatchFailure& failure) override;

    // Reports how the batch ended (a refusal of the whole batch, the file an
    // interrupt cut, or the interrupt) and gives the exit status.
    static int Status(const fx::BatchResult& result);

private:
    bool show_;
    std::optional<TerminalProgress> progress_;
};

} // namespace ctl
