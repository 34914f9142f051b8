#include "vault/VaultFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tomcrypt.h>

namespace fx {

namespace {

// One piece of file data.  1000 x 1024 bytes, so the running total reaches
// each multiple of kProgressStep exactly where 1024-byte pieces would, and
// progress is reported at the same moments.
constexpr size_t kPiece = 1000 * 1024;
static_assert(kProgressStep % kPiece == 0, "a piece never straddles a progress step");
// The crypto works through each piece in slices small enough to stay in cache.
constexpr size_t kSlice = 16 * 1024;

void Wipe(void* p, size_t n)
{
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--)
        *v++ = 0;
}

// Clears secret material when it goes out of scope.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& value) : value_(value) {}
    ~WipeOnExit() { Wipe(&value_, sizeof value_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    T& value_;
};

// A heap buffer of one piece, cleared when released (it may hold plaintext).
class PieceBuffer {
public:
    PieceBuffer() : data_(new unsigned char[kPiece]) {}
    ~PieceBuffer() { Wipe(data_.get(), kPiece); }
    unsigned char* get() { return data_.get(); }

private:
    std::unique_ptr<unsigned char[]> data_;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false (with errno set) when the close reported an error.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string OsPath(const wxString& path)
{
    const wxScopedCharBuffer utf8 = path.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxString SysText(int err)
{
    return wxString(std::strerror(err));
}

wxString LibText(int err)
{
    return wxString::FromUTF8(error_to_string(err));
}

VaultResult Fail(VaultStatus status, const wxString& detail = wxString(), int code = 0, uint64_t got = 0)
{
    VaultResult r;
    r.status = status;
    r.detail = detail;
    r.code = code;
    r.got = got;
    return r;
}

// Reads until `size` bytes have arrived, the file ends or a read fails.
// Returns the bytes read; `*err` is the error number of a failed read, else 0.
size_t ReadFull(int fd, unsigned char* buf, size_t size, int* err)
{
    size_t done = 0;
    *err = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Writes all `size` bytes; false with `*err` set on an error.
bool WriteFull(int fd, const unsigned char* buf, size_t size, int* err)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The process's file-creation mask, read without changing it where the
// system allows.
mode_t CreationMask()
{
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The output of an operation: a hidden file beside the target, created
// owner-only, that becomes the target only through Commit.  Until then it is
// removed on every path.
class TempOutput {
public:
    TempOutput() = default;
    ~TempOutput()
    {
        if (!path_.empty()) {
            fd_.Reset();
            ::unlink(path_.c_str());
        }
    }
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    // False with `*err` set when the target cannot be written: the folder is
    // missing or read-only, or the target is a folder or a read-only file.
    bool Create(const wxString& target, int* err)
    {
        target_ = OsPath(target);
        struct stat st;
        if (::stat(target_.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                *err = EISDIR;
                return false;
            }
            if (::access(target_.c_str(), W_OK) != 0) {
                *err = errno;
                return false;
            }
        }
        const size_t slash = target_.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        // Keep the temporary name within the usual 255-byte limit.
        const std::string suffix = ".ferrox-XXXXXX";
        const size_t room = 255 - 1 - suffix.size();
        if (name.size() > room)
            name.resize(room);
        std::string pattern = dir + "." + name + suffix;
        const int fd = ::mkostemp(&pattern[0], O_CLOEXEC);
        if (fd < 0) {
            *err = errno;
            return false;
        }
        fd_.Reset(fd);
        path_ = pattern;
        return true;
    }

    int fd() const { return fd_.get(); }

    // Gives the file the mode a newly created file gets (0666 less the
    // creation mask), closes it and moves it onto the target.
    VaultResult Commit()
    {
        if (::fchmod(fd_.get(), 0666 & ~CreationMask()) != 0 || !fd_.Close())
            return Fail(VaultStatus::WriteTarget, SysText(errno));
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            return Fail(VaultStatus::Rename, SysText(errno));
        path_.clear();
        return VaultResult();
    }

private:
    Fd fd_;
    std::string path_;    // empty once committed
    std::string target_;
};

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
    prng_state prng;
    WipeOnExit<prng_state> wipe(prng);
    const int err = rng_make_prng(128, find_prng("yarrow"), &prng, nullptr);
    if (err != CRYPT_OK)
        return Fail(VaultStatus::Prng, LibText(err), err);
    const unsigned long got = yarrow_read(nonce, kNonceSize, &prng);
    yarrow_done(&prng);
    if (got != kNonceSize)
        return Fail(VaultStatus::Prng);
    return VaultResult();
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
                        const unsigned char* fixedNonce, ProgressObserver* progress)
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

    TempOutput out;
    int err = 0;
    if (!out.Create(destination, &err))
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
    if (!WriteFull(out.fd(), headerBytes, kHeaderSize, &err))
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

    PieceBuffer plain, cipher;
    uint64_t total = 0;
    for (;;) {
        const size_t n = ReadFull(in.get(), plain.get(), kPiece, &err);
        if (err)
            return Fail(VaultStatus::ReadSource, SysText(err), 0, n);
        for (size_t off = 0; off < n; off += kSlice) {
            const size_t len = std::min(kSlice, n - off);
            const int rc = eax_encrypt(&eax, plain.get() + off, cipher.get() + off, len);
            if (rc != CRYPT_OK)
                return Fail(VaultStatus::Eax, LibText(rc), rc);
        }
        if (!WriteFull(out.fd(), cipher.get(), n, &err))
            return Fail(VaultStatus::WriteTarget, SysText(err));
        total += n;
        if (!scope.Step(total))
            return Fail(VaultStatus::Cancelled);
        if (n < kPiece)
            break;
    }
    scope.End();

    unsigned long tagLen = kTagSize;
    const int rc = eax_done(&eax, header.tag, &tagLen);
    if (rc != CRYPT_OK)
        return Fail(VaultStatus::EaxDone, LibText(rc), rc);

    if (::lseek(out.fd(), 0, SEEK_SET) != 0)
        return Fail(VaultStatus::Seek, SysText(errno));
    if (!WriteFull(out.fd(), headerBytes, kHeaderSize, &err))
        return Fail(VaultStatus::WriteTarget, SysText(err));

    return out.Commit();
}

// Reads a vault file from `in` and checks its tag; writes the plaintext to
// `out` unless it is null.  The progress range is the vault file's size.
VaultResult DecryptImpl(int in, TempOutput* out, const KeyLookup& lookup, ProgressObserver* progress)
{
    const uint64_t size = FileSize(in);

    FileHeader header;
    unsigned char* headerBytes = reinterpret_cast<unsigned char*>(&header);
    int err = 0;
    const size_t got = ReadFull(in, headerBytes, kHeaderSize, &err);
    if (got < kHeaderSize)
        return Fail(VaultStatus::ShortHeader, SysText(err), 0, got);

    const KeyRecord* key = lookup ? lookup(HeaderKeyNameBytes(header)) : nullptr;
    if (!key)
        return Fail(VaultStatus::KeyMissing);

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

    PieceBuffer cipher, plain;
    uint64_t total = 0;
    for (;;) {
        const size_t n = ReadFull(in, cipher.get(), kPiece, &err);
        if (err)
            return Fail(VaultStatus::ReadSource, SysText(err), 0, n);
        for (size_t off = 0; off < n; off += kSlice) {
            const size_t len = std::min(kSlice, n - off);
            const int rc = eax_decrypt(&eax, cipher.get() + off, plain.get() + off, len);
            if (rc != CRYPT_OK)
                return Fail(VaultStatus::Eax, LibText(rc), rc);
        }
        if (out && !WriteFull(out->fd(), plain.get(), n, &err))
            return Fail(VaultStatus::WriteTarget, SysText(err));
        total += n;
        if (!scope.Step(total))
            return Fail(VaultStatus::Cancelled);
        if (n < kPiece)
            break;
    }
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

VaultResult EncryptFile(const wxString& source, const wxString& destination,
                        const KeyRecord* key, ProgressObserver* progress)
{
    return EncryptImpl(source, destination, key, nullptr, progress);
}

VaultResult DecryptFile(const wxString& source, const wxString& target,
                        const KeyLookup& lookup, ProgressObserver* progress)
{
    Fd in(::open(OsPath(source).c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return Fail(VaultStatus::OpenSource, SysText(errno));
    TempOutput out;
    int err = 0;
    if (!out.Create(target, &err))
        return Fail(VaultStatus::OpenTarget, SysText(err));
    VaultResult r = DecryptImpl(in.get(), &out, lookup, progress);
    if (!r.ok())
        return r;
    return out.Commit();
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
    return EncryptImpl(source, destination, key, nonce, progress);
}
} // namespace detail

} // namespace fx
