#include "vault/VaultFile.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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

// Writes the pieces of an output on a second thread, so that copying one
// piece into the file overlaps the crypto of the next.  Two buffers: the
// caller fills one while the other is being written; at most one write is in
// flight.  Without a thread (it could not be started) the writes happen in
// Submit itself.  The thread is stopped before the object goes.
class PieceWriter {
public:
    explicit PieceWriter(int fd) : fd_(fd)
    {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // Writes stay on the caller's thread.
        }
    }
    ~PieceWriter()
    {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stop_ = true;
            }
            changed_.notify_all();
            thread_.join();
        }
    }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // The buffer to fill next; it is free until Submit.
    unsigned char* Buffer() { return buffers_[fill_].get(); }

    // Hands the filled buffer's first `n` bytes over for writing.  False with
    // `*err` set when an earlier write failed.
    bool Submit(size_t n, int* err)
    {
        if (!thread_.joinable()) {
            if (error_ == 0 && n > 0)
                WriteFull(fd_, buffers_[fill_].get(), n, &error_);
            *err = error_;
            return error_ == 0;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });  // the other buffer is free again
        if (error_ != 0) {
            *err = error_;
            return false;
        }
        if (n > 0) {
            job_ = fill_;
            jobSize_ = n;
            busy_ = true;
            fill_ = 1 - fill_;
            lock.unlock();
            changed_.notify_all();
        }
        return true;
    }

    // Waits until every submitted piece is written.  False with `*err` set
    // when a write failed.
    bool Flush(int* err)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        *err = error_;
        return error_ == 0;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || (busy_ && !writing_); });
            if (stop_)
                return;
            writing_ = true;
            const int job = job_;
            const size_t size = jobSize_;
            lock.unlock();
            int err = 0;
            const bool ok = WriteFull(fd_, buffers_[job].get(), size, &err);
            lock.lock();
            if (!ok)
                error_ = err;
            writing_ = false;
            busy_ = false;
            changed_.notify_all();
        }
    }

    const int fd_;
    PieceBuffer buffers_[2];
    int fill_ = 0;          // the caller's buffer
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;     // a piece is queued or being written
    bool writing_ = false;
    bool stop_ = false;
    int job_ = 0;
    size_t jobSize_ = 0;
    int error_ = 0;         // the first write error
    std::thread thread_;    // last: started once everything else exists
};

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

    PieceBuffer plain;
    PieceWriter writer(out.fd());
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

    PieceBuffer cipher, scratch;
    std::unique_ptr<PieceWriter> writer(out ? new PieceWriter(out->fd()) : nullptr);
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
