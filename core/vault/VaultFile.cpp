#include "core/vault/VaultFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tomcrypt.h>

#include "core/crypto/Random.h"
#include "core/crypto/Secret.h"
#include "core/io/AtomicOutput.h"
#include "core/io/File.h"
#include "core/io/PieceWriter.h"

namespace fx {

namespace {

// One piece of file data.  1000 x 1024 bytes, so the running total reaches
// each multiple of kProgressStep exactly where 1024-byte pieces would, and
// progress is reported at the same moments.
constexpr size_t kPiece = 1000 * 1024;
static_assert(kProgressStep % kPiece == 0, "a piece never straddles a progress step");

VaultResult Fail(VaultStatus status, const wxString& detail = wxString(), int code = 0, uint64_t got = 0)
{
    VaultResult r;
    r.status = status;
    r.detail = detail;
    r.code = code;
    r.got = got;
    return r;
}

wxString LibText(int err)
{
    return wxString::FromUTF8(error_to_string(err));
}

// A buffer of one piece, wiped when released (it may hold plaintext).
class PieceBuffer : public SecretBuffer {
public:
    PieceBuffer() : SecretBuffer(kPiece) {}
};

// Moves a finished output onto its target.
// A finished output is flushed to disk and renamed onto its target, or,
// when the caller collects it in `pending`, handed over for a batch flush.
VaultResult Commit(std::unique_ptr<AtomicOutput>& out, PendingOutput* pending)
{
    int err = 0;
    if (!out->Finish(&err))
        return Fail(VaultStatus::WriteTarget, SysText(err));
    if (pending) {
        pending->output = std::move(out);
        return VaultResult();
    }
    return CommitPending(*out);
}

// Begin/Update/End for inputs above one progress step; End on every path.
class ProgressScope {
public:
    ProgressScope(ProgressObserver* observer, uint64_t range) : range_(range)
    {
        if (observer && range > kProgressStep) {
            observer->Begin(range);
            observer_ = observer;
        }
    }
    ~ProgressScope() { End(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    // Called after each piece; false when the user cancelled.
    bool Step(uint64_t total)
    {
        if (!observer_ || total % kProgressStep != 0)
            return true;
        return observer_->Update(std::min(range_, total));
    }
    void End()
    {
        if (observer_)
            observer_->End();
        observer_ = nullptr;
    }

private:
    ProgressObserver* observer_ = nullptr;
    uint64_t range_;
};

uint64_t FileSize(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The cipher key of a record, or the failure.
VaultResult CipherKeyOf(const KeyRecord& record, CipherKey& key)
{
    wxString error;
    if (DeriveCipherKey(record, key, &error))
        return VaultResult();
    if (record.type != KeyPasswordBased)
        return Fail(VaultStatus::BadKeyText, error);
    return Fail(VaultStatus::Hash, error);
}

VaultResult MakeNonce(unsigned char* nonce)
{
    wxString error;
    bool setupFailed = false;
    if (RandomBytes(nonce, kNonceSize, &error, &setupFailed))
        return VaultResult();
    return setupFailed ? Fail(VaultStatus::Prng, error, 1) : Fail(VaultStatus::Prng);
}

VaultResult InitEax(eax_state& eax, const CipherKey& key, const FileHeader& header)
{
    const int err = eax_init(&eax, find_cipher("rijndael"), key.data(), key.size(),
                             header.nonce, kNonceSize,
                             reinterpret_cast<const unsigned char*>(&header), kHeaderSize);
    if (err != CRYPT_OK)
        return Fail(VaultStatus::EaxInit, LibText(err), err);
    return VaultResult();
}

VaultResult EncryptImpl(const wxString& source, const wxString& destination, const KeyRecord* key,
                        const unsigned char* fixedNonce, ProgressObserver* progress, PendingOutput* pending)
{
    if (!key)
        return Fail(VaultStatus::NoKey);

    Fd in(::open(OsPath(source).c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return Fail(VaultStatus::OpenSource, SysText(errno));

    // Writing a file over itself would replace the only plaintext copy.
    struct stat srcStat, dstStat;
    if (::fstat(in.get(), &srcStat) == 0 && ::stat(OsPath(destination).c_str(), &dstStat) == 0
        && srcStat.st_dev == dstStat.st_dev && srcStat.st_ino == dstStat.st_ino)
        return Fail(VaultStatus::SameFile);

    auto out = std::make_unique<AtomicOutput>();
    int err = 0;
    if (!out->Create(destination, &err))
        return Fail(VaultStatus::OpenTarget, SysText(err));

    const uint64_t size = FileSize(in.get());

    FileHeader header;
    std::memset(&header, 0, sizeof header);
    SetHeaderKeyName(header, key->name);

    if (fixedNonce) {
        std::memcpy(header.nonce, fixedNonce, kNonceSize);
    } else {
        VaultResult r = MakeNonce(header.nonce);
        if (!r.ok())
            return r;
    }

    ProgressScope scope(progress, size);

    const unsigned char* headerBytes = reinterpret_cast<const unsigned char*>(&header);
    if (!WriteFull(out->fd(), headerBytes, kHeaderSize, &err))
        return Fail(VaultStatus::WriteTarget, SysText(err));

    CipherKey cipherKey;
    WipeOnExit<CipherKey> wipeKey(cipherKey);
    VaultResult r = CipherKeyOf(*key, cipherKey);
    if (!r.ok())
        return r;

    eax_state eax;
    WipeOnExit<eax_state> wipeEax(eax);
    r = InitEax(eax, cipherKey, header);
    if (!r.ok())
        return r;

    PieceBuffer plain;
    PieceWriter writer(out->fd(), kPiece);
    uint64_t total = 0;
    for (;;) {
        const size_t n = ReadFull(in.get(), plain.get(), kPiece, &err);
        if (err) {
            // The pieces before were written first: their error comes first.
            const int readErr = err;
            if (!writer.Flush(&err))
                return Fail(VaultStatus::WriteTarget, SysText(err));
            return Fail(VaultStatus::ReadSource, SysText(readErr), 0, n);
        }
        const int rc = eax_encrypt(&eax, plain.get(), writer.Buffer(), n);
        if (rc != CRYPT_OK)
            return Fail(VaultStatus::Eax, LibText(rc), rc);
        if (!writer.Submit(n, &err))
            return Fail(VaultStatus::WriteTarget, SysText(err));
        total += n;
        if (!scope.Step(total))
            return Fail(VaultStatus::Cancelled);
        if (n < kPiece)
            break;
    }
    if (!writer.Flush(&err))
        return Fail(VaultStatus::WriteTarget, SysText(err));
    scope.End();

    unsigned long tagLen = kTagSize;
    const int rc = eax_done(&eax, header.tag, &tagLen);
    if (rc != CRYPT_OK)
        return Fail(VaultStatus::EaxDone, LibText(rc), rc);

    if (::lseek(out->fd(), 0, SEEK_SET) != 0)
        return Fail(VaultStatus::Seek, SysText(errno));
    if (!WriteFull(out->fd(), headerBytes, kHeaderSize, &err))
        return Fail(VaultStatus::WriteTarget, SysText(err));

    return Commit(out, pending);
}

// Reads a vault file from `in` and checks its tag; writes the plaintext to
// `out` unless it is null.  The progress range is the vault file's size.
VaultResult DecryptWith(int in, AtomicOutput* out, const KeyRecord* key, ProgressObserver* progress);

VaultResult DecryptImpl(int in, AtomicOutput* out, const KeyLookup& lookup, ProgressObserver* progress)
{
    FileHeader header;
    int err = 0;
    const size_t got = ReadFull(in, reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err);
    if (got < kHeaderSize)
        return Fail(VaultStatus::ShortHeader, SysText(err), 0, got);

    const std::vector<const KeyRecord*> keys =
        lookup ? lookup(HeaderKeyNameBytes(header)) : std::vector<const KeyRecord*>();
    if (keys.empty())
        return Fail(VaultStatus::KeyMissing);
    const KeyRecord* key = keys.front();
    // Several keys fit the stored name (long names share their first 16
    // bytes): take the one whose tag matches, checked before any output.
    for (size_t i = 0; keys.size() > 1 && i < keys.size(); ++i) {
        if (::lseek(in, 0, SEEK_SET) != 0)
            return Fail(VaultStatus::ReadSource, SysText(errno));
        if (DecryptWith(in, nullptr, keys[i], nullptr).ok()) {
            key = keys[i];
            break;
        }
    }
    if (::lseek(in, 0, SEEK_SET) != 0)
        return Fail(VaultStatus::ReadSource, SysText(errno));
    return DecryptWith(in, out, key, progress);
}

// Decrypts with one key, reading the file from its start.
VaultResult DecryptWith(int in, AtomicOutput* out, const KeyRecord* key, ProgressObserver* progress)
{
    const uint64_t size = FileSize(in);

    FileHeader header;
    unsigned char* headerBytes = reinterpret_cast<unsigned char*>(&header);
    int err = 0;
    const size_t got = ReadFull(in, headerBytes, kHeaderSize, &err);
    if (got < kHeaderSize)
        return Fail(VaultStatus::ShortHeader, SysText(err), 0, got);

    CipherKey cipherKey;
    WipeOnExit<CipherKey> wipeKey(cipherKey);
    VaultResult r = CipherKeyOf(*key, cipherKey);
    if (!r.ok())
        return r;

    unsigned char storedTag[kTagSize];
    std::memcpy(storedTag, header.tag, kTagSize);
    std::memset(header.tag, 0, kTagSize);

    eax_state eax;
    WipeOnExit<eax_state> wipeEax(eax);
    r = InitEax(eax, cipherKey, header);
    if (!r.ok())
        return r;

    ProgressScope scope(progress, size);

    PieceBuffer cipher, scratch;
    std::unique_ptr<PieceWriter> writer(out ? new PieceWriter(out->fd(), kPiece) : nullptr);
    uint64_t total = 0;
    for (;;) {
        const size_t n = ReadFull(in, cipher.get(), kPiece, &err);
        if (err) {
            const int readErr = err;
            if (writer && !writer->Flush(&err))
                return Fail(VaultStatus::WriteTarget, SysText(err));
            return Fail(VaultStatus::ReadSource, SysText(readErr), 0, n);
        }
        unsigned char* plain = writer ? writer->Buffer() : scratch.get();
        const int rc = eax_decrypt(&eax, cipher.get(), plain, n);
        if (rc != CRYPT_OK)
            return Fail(VaultStatus::Eax, LibText(rc), rc);
        if (writer && !writer->Submit(n, &err))
            return Fail(VaultStatus::WriteTarget, SysText(err));
        total += n;
        if (!scope.Step(total))
            return Fail(VaultStatus::Cancelled);
        if (n < kPiece)
            break;
    }
    if (writer && !writer->Flush(&err))
        return Fail(VaultStatus::WriteTarget, SysText(err));
    scope.End();

    unsigned char tag[kTagSize];
    unsigned long tagLen = kTagSize;
    const int rc = eax_done(&eax, tag, &tagLen);
    if (rc != CRYPT_OK)
        return Fail(VaultStatus::EaxDone, LibText(rc), rc);
    if (tagLen != kTagSize || std::memcmp(tag, storedTag, kTagSize) != 0)
        return Fail(VaultStatus::AuthFailed);
    return VaultResult();
}

} // namespace

VaultResult CommitPending(AtomicOutput& output)
{
    int err = 0;
    if (!output.Sync(&err))
        return Fail(VaultStatus::WriteTarget, SysText(err));
    if (!output.Rename(&err))
        return Fail(VaultStatus::Rename, SysText(err));
    return VaultResult();
}

VaultResult EncryptFile(const wxString& source, const wxString& destination,
                        const KeyRecord* key, ProgressObserver* progress, PendingOutput* pending)
{
    return EncryptImpl(source, destination, key, nullptr, progress, pending);
}

VaultResult DecryptFile(const wxString& source, const wxString& target,
                        const KeyLookup& lookup, ProgressObserver* progress)
{
    Fd in(::open(OsPath(source).c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return Fail(VaultStatus::OpenSource, SysText(errno));
    auto out = std::make_unique<AtomicOutput>();
    int err = 0;
    if (!out->Create(target, &err))
        return Fail(VaultStatus::OpenTarget, SysText(err));
    VaultResult r = DecryptImpl(in.get(), out.get(), lookup, progress);
    if (!r.ok())
        return r;
    return Commit(out, nullptr);
}

VaultResult VerifyFile(const wxString& source, const KeyLookup& lookup)
{
    Fd in(::open(OsPath(source).c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return Fail(VaultStatus::OpenSource, SysText(errno));
    return DecryptImpl(in.get(), nullptr, lookup, nullptr);
}

namespace detail {
VaultResult EncryptFileWithNonce(const wxString& source, const wxString& destination,
                                 const KeyRecord* key, const unsigned char (&nonce)[kNonceSize],
                                 ProgressObserver* progress)
{
    return EncryptImpl(source, destination, key, nonce, progress, nullptr);
}
} // namespace detail

} // namespace fx
