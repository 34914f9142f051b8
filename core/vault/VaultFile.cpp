// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include "core/crypto/Eax.h"
#include "core/crypto/Random.h"
#include "core/crypto/Secret.h"
#include "core/io/AtomicOutput.h"
#include "core/io/File.h"
#include "core/vault/Pipeline.h"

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

wxString LibText(const CryptoError& error)
{
    return wxString::FromUTF8(error.text.c_str());
}

// A finished output is flushed to disk and put in place, or, when the
// caller collects it in `pending`, handed over for a batch flush.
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

// Makes reads of a source opened without blocking wait again.  It was
// opened with no other status flag, so all of them are cleared.
VaultResult Blocking(const Fd& fd)
{
    if (::fcntl(fd.get(), F_SETFL, 0) == -1)
        return Fail(VaultStatus::OpenSource, SysText(errno));
    return VaultResult();
}

// Opens a source for reading; `st` receives what it is.  Only regular files
// are sources: a device or a pipe would never end (and opening a pipe would
// wait for a writer, hence O_NONBLOCK until the type is known).
VaultResult OpenSource(const wxString& path, Fd& fd, struct stat* st)
{
    fd = Fd(::open(OsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return Fail(VaultStatus::OpenSource, SysText(errno));
    if (::fstat(fd.get(), st) != 0)
        return Fail(VaultStatus::OpenSource, SysText(errno));
    if (!S_ISREG(st->st_mode))
        return Fail(VaultStatus::NotRegular);
    return Blocking(fd);
}

VaultResult OpenSource(const wxString& path, Fd& fd)
{
    struct stat st;
    return OpenSource(path, fd, &st);
}

// The piece size for an input of `size` bytes: one piece for small inputs,
// one byte more than the input so that the first read already sees the end.
size_t PieceFor(uint64_t size)
{
    return size < kPiece ? static_cast<size_t>(size) + 1 : kPiece;
}

// Begin/Update/End for inputs above one progress step; End on every path.
// Asks for cancellation after every piece.
class ProgressScope {
public:
    ProgressScope(ProgressObserver* observer, uint64_t range) : asked_(observer), range_(range)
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
        if (observer_ && total % kProgressStep == 0 && !observer_->Update(std::min(range_, total)))
            return false;
        return !(asked_ && asked_->Cancelled());
    }
    void End()
    {
        if (observer_)
            observer_->End();
        observer_ = nullptr;
    }

private:
    ProgressObserver* observer_ = nullptr;   // shown progress, above one step
    ProgressObserver* asked_;                // asked after every piece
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

VaultResult InitPipeline(Pipeline& pipeline, Eax::Mode mode, const CipherKey& key, const FileHeader& header)
{
    CryptoError error;
    if (!pipeline.Init(mode, key.data(), header.nonce, kNonceSize, reinterpret_cast<const unsigned char*>(&header),
                       kHeaderSize, &error))
        return Fail(VaultStatus::EaxInit, LibText(error), error.code);
    return VaultResult();
}

// Whether a file read in pieces of `piece` bytes runs its chain on a
// thread of its own: a big one, unless the caller runs one thread a file.
bool ChainThreadFor(size_t piece, const EngineOptions& options)
{
    return piece == kPiece && !options.oneThread;
}

// Reads `in` piece by piece, runs each piece through `pipeline` (`mode`
// as it was initialised) and writes the result to `out` (none: nothing is
// written), checking for a cancel after every piece.  Writing happens on
// this thread, beside the chain's: a piece is written before the next is
// read, so a read error is reported after every earlier piece was written.
// Encrypting, the ciphertext is written from the piece before the chain
// takes it; decrypting, the chain takes the ciphertext first and the
// plaintext, in a buffer of its own, is written meanwhile.  `head`
// (`headSize` bytes) goes to `out` with the first piece.  With `held`, an
// input that ends within its first piece is not written at all: `*held`
// gets that piece's bytes, which the pipeline keeps (LastPiece) for the
// caller to write with a head of its own; otherwise `*held` is kNotHeld.
constexpr size_t kNotHeld = static_cast<size_t>(-1);

VaultResult RunPieces(int in, int out, size_t piece, Eax::Mode mode, Pipeline& pipeline, ProgressScope& scope,
                      const unsigned char* head = nullptr, size_t headSize = 0, size_t* held = nullptr)
{
    if (held)
        *held = kNotHeld;
    uint64_t total = 0;
    int err = 0;
    CryptoError error;
    const auto write = [&](size_t k, const unsigned char* bytes, size_t n) {
        if (out < 0)
            return true;
        if (k == 0 && held && n < piece) {
            *held = n;
            return true;
        }
        return k == 0 ? WriteFull(out, head, headSize, bytes, n, &err) : WriteFull(out, bytes, n, &err);
    };
    for (size_t k = 0;; ++k) {
        Piece buf = pipeline.Take();
        const size_t n = ReadFull(in, buf.data(), piece, &err);
        if (err)
            return Fail(VaultStatus::ReadSource, SysText(err), 0, n);
        if (mode != Eax::Mode::Authenticate && !pipeline.Ctr(buf, n, &error))
            return Fail(VaultStatus::Eax, LibText(error), error.code);
        if (mode == Eax::Mode::Encrypt && !write(k, buf.data(), n))
            return Fail(VaultStatus::WriteTarget, SysText(err));
        if (!pipeline.Chain(std::move(buf), n, &error))
            return Fail(VaultStatus::Eax, LibText(error), error.code);
        if (mode == Eax::Mode::Decrypt && !write(k, pipeline.Plaintext(), n))
            return Fail(VaultStatus::WriteTarget, SysText(err));
        total += n;
        if (!scope.Step(total))
            return Fail(VaultStatus::Cancelled);
        if (n < piece)
            break;
    }
    scope.End();
    return VaultResult();
}

VaultResult EncryptImpl(const EncryptRequest& request, const unsigned char* fixedNonce, const EngineOptions& options)
{
    const wxString& source = request.source;
    const wxString& destination = request.destination;
    const KeyRecord* key = request.key;
    EncryptHints* hints = request.hints;
    if (!key)
        return Fail(VaultStatus::NoKey);

    Fd in;
    uint64_t size = 0;
    struct stat srcStat;
    VaultResult r;
    const bool known = hints && hints->source.valid();
    if (known) {
        in = std::move(hints->source);
        size = hints->size;
        r = Blocking(in);
    } else {
        r = OpenSource(source, in, &srcStat);
        size = static_cast<uint64_t>(srcStat.st_size);
    }
    if (!r.ok())
        return r;

    // Writing a file over itself would replace the only plaintext copy.
    const bool destinationFree = hints && hints->destinationFree;
    struct stat dstStat;
    if (!destinationFree && (known ? ::fstat(in.get(), &srcStat) == 0 : true)
        && ::stat(OsPath(destination).c_str(), &dstStat) == 0 && srcStat.st_dev == dstStat.st_dev
        && srcStat.st_ino == dstStat.st_ino)
        return Fail(VaultStatus::SameFile);

    auto out = std::make_unique<AtomicOutput>();
    int err = 0;
    if (!out->Create(destination, &err, destinationFree))
        return Fail(VaultStatus::OpenTarget, SysText(err));
    if (request.replaced)
        out->KeepModeOf(*request.replaced);
    if (!request.mayReplace)
        out->RefuseExisting();
    if (hints && hints->creationMask >= 0)
        out->UseCreationMask(static_cast<unsigned>(hints->creationMask));

    FileHeader header;
    std::memset(&header, 0, sizeof header);
    SetHeaderKeyName(header, key->name);

    if (fixedNonce) {
        std::memcpy(header.nonce, fixedNonce, kNonceSize);
    } else {
        r = MakeNonce(header.nonce);
        if (!r.ok())
            return r;
    }

    ProgressScope scope(request.progress, size);

    const unsigned char* headerBytes = reinterpret_cast<const unsigned char*>(&header);

    CipherKey cipherKey;
    WipeOnExit<CipherKey> wipeKey(cipherKey);
    r = CipherKeyOf(*key, cipherKey);
    if (!r.ok())
        return r;

    // The plaintext is encrypted in place.
    const size_t piece = PieceFor(size);
    Pipeline pipeline(piece, ChainThreadFor(piece, options), options.pool);
    r = InitPipeline(pipeline, Eax::Mode::Encrypt, cipherKey, header);
    if (!r.ok())
        return r;

    // The header goes first with its tag still zero and gets the tag at the
    // end; a file of one piece is written once, header and all, when its tag
    // is known.
    size_t held = kNotHeld;
    r = RunPieces(in.get(), out->fd(), piece, Eax::Mode::Encrypt, pipeline, scope, headerBytes, kHeaderSize, &held);
    if (!r.ok())
        return r;
    CryptoError error;

    if (!pipeline.Finish(header.tag, &error))
        return Fail(VaultStatus::EaxDone, LibText(error), error.code);

    if (held != kNotHeld) {
        if (!WriteFull(out->fd(), headerBytes, kHeaderSize, pipeline.LastPiece(), held, &err))
            return Fail(VaultStatus::WriteTarget, SysText(err));
        return Commit(out, request.pending);
    }
    if (::lseek(out->fd(), 0, SEEK_SET) != 0)
        return Fail(VaultStatus::Seek, SysText(errno));
    if (!WriteFull(out->fd(), headerBytes, kHeaderSize, &err))
        return Fail(VaultStatus::WriteTarget, SysText(err));

    return Commit(out, request.pending);
}

// Decrypts (or, without `out`, authenticates) the data of a vault file with
// one cipher key, and compares the tag with the header's.  `in` stands just
// after the header; `header` holds the tag as stored.
VaultResult DecryptWithKey(int in, AtomicOutput* out, const CipherKey& cipherKey, FileHeader header,
                           ProgressObserver* progress, uint64_t size, const EngineOptions& options)
{
    unsigned char storedTag[kTagSize];
    std::memcpy(storedTag, header.tag, kTagSize);
    std::memset(header.tag, 0, kTagSize);

    const uint64_t payload = size > kHeaderSize ? size - kHeaderSize : 0;
    const size_t piece = PieceFor(payload);
    // The ciphertext stays in its piece for the chain, which may still read
    // it while the next pieces are read; the plaintext has a buffer of its own.
    const Eax::Mode mode = out ? Eax::Mode::Decrypt : Eax::Mode::Authenticate;
    Pipeline pipeline(piece, ChainThreadFor(piece, options), options.pool);
    VaultResult r = InitPipeline(pipeline, mode, cipherKey, header);
    if (!r.ok())
        return r;

    ProgressScope scope(progress, size);

    r = RunPieces(in, out ? out->fd() : -1, piece, mode, pipeline, scope);
    if (!r.ok())
        return r;
    CryptoError error;

    unsigned char tag[kTagSize];
    if (!pipeline.Finish(tag, &error))
        return Fail(VaultStatus::EaxDone, LibText(error), error.code);
    if (CRYPTO_memcmp(tag, storedTag, kTagSize) != 0)
        return Fail(VaultStatus::AuthFailed);
    return VaultResult();
}

// Reads a vault file from `in` and checks its tag; writes the plaintext to
// `out` unless it is null.  The progress range is the vault file's size.
VaultResult DecryptWith(int in, AtomicOutput* out, const KeyRecord* key, ProgressObserver* progress,
                        const EngineOptions& options);

VaultResult DecryptImpl(int in, AtomicOutput* out, const KeyLookup& lookup, ProgressObserver* progress,
                        const EngineOptions& options)
{
    FileHeader header;
    int err = 0;
    const size_t got = ReadFull(in, reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err);
    // A read error is the disk's, not a short file's.
    if (err)
        return Fail(VaultStatus::ReadSource, SysText(err), 0, got);
    if (got < kHeaderSize)
        return Fail(VaultStatus::ShortHeader, wxString(), 0, got);
    // A whole header whose first bytes name no key is another kind of file.
    if (!HeaderNamesKey(header))
        return Fail(VaultStatus::NotVaultFile);

    const std::string stored = HeaderKeyNameBytes(header);
    const std::vector<const KeyRecord*> keys = lookup ? lookup(stored) : std::vector<const KeyRecord*>();
    if (keys.empty()) {
        VaultResult missing = Fail(VaultStatus::KeyMissing);
        missing.key = StoredKeyNameText(stored);
        return missing;
    }
    const KeyRecord* key = keys.front();
    // Several keys fit the stored name (long names share their first 16
    // bytes): take the one whose tag matches, checked before any output.
    for (size_t i = 0; keys.size() > 1 && i < keys.size(); ++i) {
        if (::lseek(in, 0, SEEK_SET) != 0)
            return Fail(VaultStatus::ReadSource, SysText(errno));
        if (DecryptWith(in, nullptr, keys[i], nullptr, options).ok()) {
            key = keys[i];
            break;
        }
    }
    if (::lseek(in, 0, SEEK_SET) != 0)
        return Fail(VaultStatus::ReadSource, SysText(errno));
    VaultResult r = DecryptWith(in, out, key, progress, options);
    // What a tag that does not match tells.  EAX authenticates the header
    // and the body in one tag: a wrong key and a changed byte anywhere give
    // the same mismatch, and the header holds nothing that checks a key by
    // itself (a key is checked only by a pass over the whole body).  Here
    // the header is whole and names a key the keychain holds, so all that is
    // known is that the file does not open with that key: most often another
    // computer's key of the same name with another secret, or a password
    // changed since.  So the result names the key and calls the file nothing
    // worse.  Damage is said only where it shows without a key: a file
    // shorter than a header (ShortHeader), or a key-name field with bytes
    // after the name's end, where every header this program writes has
    // zeros (Damaged); a header whose key-name field holds no key name is
    // another kind of file (NotVaultFile).  The other keys of the keychain
    // are not tried: each would cost a pass over the body.
    if (r.status == VaultStatus::AuthFailed) {
        const size_t end = stored.size() + 1;
        if (end < kKeyNameFieldSize
            && std::any_of(header.keyName + end, header.keyName + kKeyNameFieldSize,
                           [](unsigned char byte) { return byte != 0; }))
            r.status = VaultStatus::Damaged;
        else
            r.key = keys.size() == 1 ? key->name : StoredKeyNameText(stored) + wxString::FromUTF8("\xE2\x80\xA6");
    }
    return r;
}

// Decrypts with one key, reading the file from its start.
VaultResult DecryptWith(int in, AtomicOutput* out, const KeyRecord* key, ProgressObserver* progress,
                        const EngineOptions& options)
{
    const uint64_t size = FileSize(in);

    FileHeader header;
    unsigned char* headerBytes = reinterpret_cast<unsigned char*>(&header);
    int err = 0;
    const size_t got = ReadFull(in, headerBytes, kHeaderSize, &err);
    if (err)
        return Fail(VaultStatus::ReadSource, SysText(err), 0, got);
    if (got < kHeaderSize)
        return Fail(VaultStatus::ShortHeader, wxString(), 0, got);

    CipherKey cipherKey;
    WipeOnExit<CipherKey> wipeKey(cipherKey);
    VaultResult r = CipherKeyOf(*key, cipherKey);
    if (!r.ok())
        return r;
    return DecryptWithKey(in, out, cipherKey, header, progress, size, options);
}
} // namespace

wxString StoredKeyNameText(const std::string& stored)
{
    for (size_t len = stored.size(), cut = 0; cut < 4 && cut <= len; ++cut) {
        const wxString text = FromStrictUtf8(stored.data(), len - cut);
        if (!text.empty() || len == cut)
            return text;
    }
    return wxString::FromUTF8(stored.data(), 0);
}

VaultResult CommitPending(AtomicOutput& output, bool flushed)
{
    int err = 0;
    if (!flushed && !output.Sync(&err))
        return Fail(VaultStatus::WriteTarget, SysText(err));
    if (!output.Place(&err))
        return err == EEXIST ? Fail(VaultStatus::Exists) : Fail(VaultStatus::Rename, SysText(err));
    return VaultResult();
}

VaultResult EncryptFile(const EncryptRequest& request, const EngineOptions& options)
{
    return EncryptImpl(request, nullptr, options);
}

VaultResult DecryptFile(const DecryptRequest& request, const EngineOptions& options)
{
    Fd in;
    VaultResult r = OpenSource(request.source, in);
    if (!r.ok())
        return r;
    auto out = std::make_unique<AtomicOutput>();
    int err = 0;
    if (!out->Create(request.target, &err))
        return Fail(VaultStatus::OpenTarget, SysText(err));
    if (request.replaced)
        out->KeepModeOf(*request.replaced);
    if (!request.mayReplace)
        out->RefuseExisting();
    r = DecryptImpl(in.get(), out.get(), request.lookup, request.progress, options);
    if (!r.ok())
        return r;
    return Commit(out, nullptr);
}

VaultResult VerifyFile(const wxString& source, const KeyLookup& lookup, ProgressObserver* progress,
                       const EngineOptions& options)
{
    Fd in;
    VaultResult r = OpenSource(source, in);
    if (!r.ok())
        return r;
    return DecryptImpl(in.get(), nullptr, lookup, progress, options);
}

namespace detail {
VaultResult EncryptFileWithNonce(const EncryptRequest& request, const unsigned char (&nonce)[kNonceSize],
                                 const EngineOptions& options)
{
    return EncryptImpl(request, nonce, options);
}
} // namespace detail

} // namespace fx
