// Writing and reading whole vault files, streaming with constant memory.
// Every output goes to a temporary file beside its target and is renamed
// into place only when complete, so a failure or cancel never destroys an
// existing file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

#include "keys/KeyRecord.h"
#include "vault/VaultFormat.h"

namespace fx {

enum class VaultStatus {
    Ok,
    NoKey,        // encrypt: no key record given
    OpenSource,   // source could not be opened
    OpenTarget,   // output could not be created
    Prng,         // nonce generator could not be set up or read
    ReadSource,   // read error on the source
    WriteTarget,  // write error on the output
    Hash,         // cipher key could not be derived
    EaxInit,
    Eax,
    EaxDone,
    Seek,
    Rename,       // the finished output could not be moved into place
    ShortHeader,  // decrypt: fewer than 49 bytes
    KeyMissing,   // decrypt: no key of the stored name
    AuthFailed,   // decrypt: the tag does not match
    Cancelled,    // the progress observer asked to stop
};

struct VaultResult {
    VaultStatus status = VaultStatus::Ok;
    wxString detail;      // library or system text for the log, if any
    int code = 0;         // library error code, if any
    uint64_t got = 0;     // ShortHeader/ReadSource: bytes read before the failure
    bool ok() const { return status == VaultStatus::Ok; }
};

// Receives progress for inputs larger than kProgressStep bytes.
class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    virtual void Begin(uint64_t range) = 0;     // before the data is processed
    virtual bool Update(uint64_t value) = 0;    // at each whole multiple of kProgressStep; false cancels
    virtual void End() = 0;                     // after Begin, on every path: set to the range
};

using KeyLookup = std::function<const KeyRecord*(const std::string& storedName)>;

// Encrypts `source` into the vault file `destination`.
VaultResult EncryptFile(const wxString& source, const wxString& destination,
                        const KeyRecord* key, ProgressObserver* progress);

// Decrypts the vault file `source` to `target`; the target appears only
// after the tag matched.
VaultResult DecryptFile(const wxString& source, const wxString& target,
                        const KeyLookup& lookup, ProgressObserver* progress);

// Checks a vault file's tag without writing anything.
VaultResult VerifyFile(const wxString& source, const KeyLookup& lookup);

} // namespace fx
