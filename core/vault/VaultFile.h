// SPDX-License-Identifier: Apache-2.0
// Writing and reading whole vault files, streaming with constant memory.
// Every output is written unseen (see AtomicOutput.h) and takes its name
// only when complete, so a failure or cancel never destroys an existing file
// and leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/io/AtomicOutput.h"
#include "core/io/File.h"
#include "core/keys/KeyRecord.h"
#include "core/vault/VaultFormat.h"

namespace fx {

// What failed.  `detail` and `code` of the result, per status:
enum class VaultStatus {
    Ok,
    NoKey,        // encrypt: no key record given; nothing was opened
    OpenSource,   // source could not be opened; detail: system text
    NotRegular,   // the source is not a regular file (a device, a pipe, a socket);
                  // nothing was read or written
    OpenTarget,   // output could not be created; detail: system text
    SameFile,     // encrypt: source and destination are the same file; nothing written
    Prng,         // nonce generator: code != 0 and detail = library text when it could
                  // not be set up; code == 0 when fewer than 16 bytes were read
    ReadSource,   // read error on the input; detail: system text, got: bytes of the piece
    WriteTarget,  // write error on the output; detail: system text
    Hash,         // cipher key could not be hashed; code and detail: library error
    BadKeyText,   // generated key text is not 32 bytes of Base64; detail: the reason
    EaxInit,      // code and detail: library error (set-up of the algorithms)
    Eax,          // encrypt or decrypt of a piece; code and detail: library error
    EaxDone,      // code and detail: library error
    Seek,         // rewinding the output for the tag; detail: system text
    Rename,       // the finished output could not be moved into place; detail: system text
    Exists,       // replacing was not allowed and the target's name was taken meanwhile;
                  // the output was dropped
    ShortHeader,  // decrypt: fewer than kHeaderSize bytes; got: bytes read
    NotVaultFile, // decrypt: a whole header whose key-name field names no key (see
                  // HeaderNamesKey): another kind of file; nothing was decrypted
    KeyMissing,   // decrypt: no key of the stored name (the lookup returned null);
                  // key: the stored name
    AuthFailed,   // decrypt: the tag does not match with the key of the stored name;
                  // key: that key's name (see DecryptImpl for what this does and does
                  // not say about the file)
    Damaged,      // decrypt: the tag does not match and the header shows it was altered
                  // (bytes after the key name's end, where this program writes zeros)
    Cancelled,    // the progress observer asked to stop
};

struct [[nodiscard]] VaultResult {
    VaultStatus status = VaultStatus::Ok;
    wxString detail;      // library or system text for the log, if any
    int code = 0;         // library error code, if any
    uint64_t got = 0;     // ShortHeader/ReadSource: bytes read before the failure
    wxString key;         // KeyMissing/AuthFailed: the key name the file needs or was tried with
    bool ok() const { return status == VaultStatus::Ok; }
};

// Receives progress for inputs larger than kProgressStep bytes, and is asked
// after every piece of any input whether to stop.
class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    virtual void Begin(uint64_t range) = 0;     // before the data is processed
    // At each whole multiple of kProgressStep; false cancels.
    [[nodiscard]] virtual bool Update(uint64_t value) = 0;
    virtual void End() = 0;                     // after Begin, on every path: set to the range
    // After every piece, whatever the input's size (also when Begin was not
    // called); true cancels.  Must be cheap.
    [[nodiscard]] virtual bool Cancelled() { return false; }
};

// Given the bytes of the header's key-name field up to its first zero (UTF-8,
// at most 16 bytes), returns every key that may have encrypted the file, the
// most likely first (none: the key is missing).  Decryption takes the first
// whose tag matches.  The records must stay valid until the call that asked
// for them returns.
using KeyLookup = std::function<std::vector<const KeyRecord*>(const std::string& storedName)>;

// The header's key-name field (up to 16 bytes) as text; a name cut inside a
// character at 16 bytes loses the partial character.
wxString StoredKeyNameText(const std::string& stored);

// A finished output not yet flushed to disk nor given its target's name: a
// batch flushes many at once (syncfs) and then commits each.  An output
// dropped uncommitted leaves nothing.
struct PendingOutput {
    std::unique_ptr<AtomicOutput> output;
};
// Flushes one pending output to disk, unless `flushed` says its file system
// was flushed since it was finished, and gives it its target's name.
VaultResult CommitPending(AtomicOutput& output, bool flushed = false);

// What a caller that encrypts many files already knows of one, so that
// EncryptFile looks at nothing twice.
struct EncryptHints {
    Fd source;                     // the source as its checks opened it (without blocking): a regular file
    uint64_t size = 0;             // its size then
    bool destinationFree = false;  // the checks found no entry of the destination's name
    int creationMask = -1;         // the process's file-creation mask; -1: read it
};

class BufferPool;   // core/vault/Pipeline.h

// How the engine runs the files of whoever calls it.
struct EngineOptions {
    // Big files too run on the calling thread alone, with no thread of their
    // own for the authentication chain: for a batch that already runs one
    // file per processor, where that thread would only compete for them.
    bool oneThread = false;
    // The buffers of small files, kept for the next file by whoever runs
    // them (a batch); none: the call uses buffers of its own.
    BufferPool* pool = nullptr;
};

// One file to encrypt: `source` into the vault file `destination` with
// `key`.  The progress range is the source's size.  Without `pending` the
// output is flushed to disk and put in place before the call returns; with
// it, it is handed over uncommitted.  `replaced` and `mayReplace` as for
// DecryptRequest.  `hints`, when given, is taken in place of looking again
// (its source is used, or opened when it holds none).
struct EncryptRequest {
    wxString source;
    wxString destination;
    const KeyRecord* key = nullptr;
    ProgressObserver* progress = nullptr;
    PendingOutput* pending = nullptr;
    const struct stat* replaced = nullptr;
    bool mayReplace = true;
    EncryptHints* hints = nullptr;
};

// One vault file `source` to decrypt to `target`, with the key `lookup`
// finds; the target appears only after the tag matched.  The progress range
// is the vault file's size while the values count plaintext bytes.  With
// `replaced` (the file the target replaces) the output has that file's mode
// and, where permitted, its owner before it takes the target's name.
// Without `mayReplace`, an entry of the target's name that exists when the
// output is done is kept and the result is Exists.
struct DecryptRequest {
    wxString source;
    wxString target;
    KeyLookup lookup;
    ProgressObserver* progress = nullptr;
    const struct stat* replaced = nullptr;
    bool mayReplace = true;
};

VaultResult EncryptFile(const EncryptRequest& request, const EngineOptions& options = {});
VaultResult DecryptFile(const DecryptRequest& request, const EngineOptions& options = {});

// Checks a vault file's tag without writing anything.  The progress range is
// the vault file's size; the observer may cancel.
VaultResult VerifyFile(const wxString& source, const KeyLookup& lookup, ProgressObserver* progress = nullptr,
                       const EngineOptions& options = {});

// The calls before the request structs, for the callers not moved to them yet.
inline VaultResult EncryptFile(const wxString& source, const wxString& destination, const KeyRecord* key,
                               ProgressObserver* progress, PendingOutput* pending = nullptr,
                               const struct stat* replaced = nullptr, bool mayReplace = true,
                               EncryptHints* hints = nullptr)
{
    return EncryptFile(EncryptRequest {source, destination, key, progress, pending, replaced, mayReplace, hints});
}

inline VaultResult DecryptFile(const wxString& source, const wxString& target, const KeyLookup& lookup,
                               ProgressObserver* progress, const struct stat* replaced = nullptr,
                               bool mayReplace = true)
{
    return DecryptFile(DecryptRequest {source, target, lookup, progress, replaced, mayReplace});
}

namespace detail {
// EncryptFile with a given nonce instead of a fresh random one; for tests
// that compare output byte for byte.  Never use it to write real vault files.
VaultResult EncryptFileWithNonce(const EncryptRequest& request, const unsigned char (&nonce)[kNonceSize],
                                 const EngineOptions& options = {});
} // namespace detail

} // namespace fx
