// SPDX-License-Identifier: Apache-2.0
// vault_bench [MiB] [rounds]: encrypts and decrypts a file of that size
// (default 512) through EncryptFile/DecryptFile in a temporary folder, and
// times the library's AES-256-CBC over the same bytes in memory for
// comparison: EAX authenticates with a CBC chain (CMAC), so one core's CBC
// rate is the bound of any EAX on that core.  Each round (default 5) runs
// CBC, encrypt, CBC, decrypt, CBC, and compares each file operation with
// the mean of the CBC runs around it, so that a drift in machine speed
// favours neither side.  Prints each round, then the medians:
//   encrypt: X MB/s, CBC bound Y MB/s, ratio Z
//   decrypt: X MB/s, CBC bound Y MB/s, ratio Z
// with the load average before and after and the peak RSS.  BUSY=1 keeps
// one other busy process (a loop at nice 10) running meanwhile.
#include <algorithm>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <wx/init.h>

#include "core/vault/Pipeline.h"
#include "core/vault/VaultFile.h"
#include "core/crypto/Crypto.h"

namespace {

constexpr size_t kBlock = 1024 * 1024;  // the source file repeats this block
constexpr size_t kPiece = 1000 * 1024;  // the engine's piece

using Clock = std::chrono::steady_clock;

double CpuNow()
{
    timespec ts;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Wall-clock and process CPU seconds since construction.  The CPU figure
// stays meaningful on a busy machine, where the wall clock mostly measures
// the other processes.
struct Timer {
    Clock::time_point wall = Clock::now();
    double cpu = CpuNow();
    struct Elapsed {
        double wall, cpu;
    };
    Elapsed Stop() const
    {
        return {std::chrono::duration<double>(Clock::now() - wall).count(), CpuNow() - cpu};
    }
};

Timer::Elapsed Mean(Timer::Elapsed a, Timer::Elapsed b)
{
    return {(a.wall + b.wall) / 2, (a.cpu + b.cpu) / 2};
}

// One file operation against the CBC bound of the same moment.
struct Sample {
    double rate, cbc, ratio, cpuRate;
};

Sample Measure(double mb, Timer::Elapsed file, Timer::Elapsed cbc)
{
    return {mb / file.wall, mb / cbc.wall, cbc.wall / file.wall, mb / file.cpu};
}

void Print(const char* what, const Sample& s)
{
    // Process CPU time (all threads) too: on a busy machine the wall clock
    // also counts waiting for a processor.
    std::printf("%s: %.1f MB/s, CBC bound %.1f MB/s, ratio %.3f  (%.1f MB/s of CPU time)\n", what, s.rate, s.cbc,
                s.ratio, s.cpuRate);
}

Sample Median(std::vector<Sample> samples)
{
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.ratio < b.ratio; });
    return samples[samples.size() / 2];
}

// A process that only spins, at nice 10, until the object goes.
class BusyProcess {
public:
    BusyProcess()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpriority(PRIO_PROCESS, 0, 10);
            for (volatile unsigned long i = 0;; i = i + 1) {
            }
        }
    }
    ~BusyProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    BusyProcess(const BusyProcess&) = delete;
    BusyProcess& operator=(const BusyProcess&) = delete;
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct Dir {
    std::string path;
    ~Dir()
    {
        if (!path.empty()) {
            for (const char* name : {"/source", "/vault", "/plain"})
                ::unlink((path + name).c_str());
            ::rmdir(path.c_str());
        }
    }
};

bool WriteSource(const std::string& path, const std::vector<unsigned char>& block, size_t mib)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f)
        return false;
    for (size_t i = 0; i < mib; ++i)
        if (std::fwrite(block.data(), 1, block.size(), f.get()) != block.size())
            return false;
    return true;
}

bool SameAsSource(const std::string& path, const std::vector<unsigned char>& block, size_t mib)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        return false;
    std::vector<unsigned char> buf(block.size());
    for (size_t i = 0; i < mib; ++i)
        if (std::fread(buf.data(), 1, buf.size(), f.get()) != buf.size() || buf != block)
            return false;
    return std::fgetc(f.get()) == EOF;
}

// The library's AES-256-CBC over `mib` copies of the block, in pieces of the
// engine's size: the serial bound of EAX on one core.
Timer::Elapsed Cbc(const fx::CipherKey& key, const std::vector<unsigned char>& block, size_t mib)
{
    static const unsigned char iv[16] = {};
    std::vector<unsigned char> out(kPiece);
    EVP_CIPHER* cbc = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const Timer timer;
    EVP_EncryptInit_ex2(ctx, cbc, key.data(), iv, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int outLen = 0;
    for (size_t i = 0; i < mib; ++i)
        for (size_t off = 0; off < block.size(); off += kPiece) {
            const size_t n = std::min(kPiece, block.size() - off) / 16 * 16;
            EVP_EncryptUpdate(ctx, out.data(), &outLen, block.data() + off, static_cast<int>(n));
        }
    const Timer::Elapsed elapsed = timer.Stop();
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cbc);
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    const long arg = argc > 1 ? std::atol(argv[1]) : 512;
    const long roundsArg = argc > 2 ? std::atol(argv[2]) : 5;
    if (arg <= 0 || roundsArg <= 0) {
        std::fprintf(stderr, "usage: vault_bench [MiB] [rounds]\n");
        return 2;
    }
    const size_t mib = static_cast<size_t>(arg);
    const int rounds = static_cast<int>(roundsArg);
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    fx::RegisterCrypto();

    // The files go to memory (/dev/shm) unless TMPDIR names a folder: the
    // figures are the engine's cost, not the disk's (a flush to a memory
    // file system costs nothing).
    const char* tmp = std::getenv("TMPDIR");
    struct stat shm;
    const char* folder = tmp && *tmp ? tmp : ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
    std::fprintf(stderr, "vault_bench: %zu MiB in %s\n", mib, folder);
    std::string pattern = std::string(folder) + "/vault-bench-XXXXXX";
    Dir dir;
    if (!::mkdtemp(&pattern[0])) {
        std::perror("mkdtemp");
        return 1;
    }
    dir.path = pattern;

    std::vector<unsigned char> block(kBlock);
    uint32_t x = 2463534242u;
    for (unsigned char& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<unsigned char>(x);
    }
    const std::string source = dir.path + "/source", vault = dir.path + "/vault", plain = dir.path + "/plain";
    if (!WriteSource(source, block, mib)) {
        std::perror("writing the source");
        return 1;
    }

    fx::KeyRecord key;
    key.name = "Bench";
    key.password = "benchmark password";
    fx::CipherKey cipherKey;
    wxString error;
    fx::DeriveCipherKey(key, cipherKey, &error);
    const fx::KeyLookup lookup = [&key](const std::string&) { return std::vector<const fx::KeyRecord*>{&key}; };
    const double mb = static_cast<double>(mib * kBlock) / 1e6;

    std::unique_ptr<BusyProcess> busy;
    if (const char* b = std::getenv("BUSY"); b && *b)
        busy = std::make_unique<BusyProcess>();
    std::printf("%zu MiB, %d rounds, %u processors%s, load average before: %s\n", mib, rounds,
                std::thread::hardware_concurrency(), busy ? ", one other busy process (nice 10)" : "",
                LoadAverage().c_str());
    std::vector<Sample> encs, decs;
    fx::VaultResult r;
    Timer::Elapsed cbc = Cbc(cipherKey, block, mib);
    for (int round = 1; round <= rounds; ++round) {
        ::unlink(vault.c_str());
        ::unlink(plain.c_str());
        const Timer encTimer;
        r = fx::EncryptFile({wxString::FromUTF8(source), wxString::FromUTF8(vault), &key});
        const Timer::Elapsed enc = encTimer.Stop();
        if (!r.ok()) {
            std::fprintf(stderr, "encrypt failed: %d %s\n", static_cast<int>(r.status), static_cast<const char*>(r.detail.utf8_str()));
            return 1;
        }
        const Timer::Elapsed cbcMid = Cbc(cipherKey, block, mib);
        encs.push_back(Measure(mb, enc, Mean(cbc, cbcMid)));

        const Timer decTimer;
        r = fx::DecryptFile({wxString::FromUTF8(vault), wxString::FromUTF8(plain), lookup});
        const Timer::Elapsed dec = decTimer.Stop();
        if (!r.ok()) {
            std::fprintf(stderr, "decrypt failed: %d %s\n", static_cast<int>(r.status), static_cast<const char*>(r.detail.utf8_str()));
            return 1;
        }
        cbc = Cbc(cipherKey, block, mib);
        decs.push_back(Measure(mb, dec, Mean(cbcMid, cbc)));
        if (!SameAsSource(plain, block, mib)) {
            std::fprintf(stderr, "the decrypted file differs from the source\n");
            return 1;
        }
        std::printf("round %d\n", round);
        Print("  encrypt", encs.back());
        Print("  decrypt", decs.back());
    }
    std::printf("median of %d rounds (by ratio):\n", rounds);
    Print("encrypt", Median(encs));
    Print("decrypt", Median(decs));
    std::printf("load average after: %s\n", LoadAverage().c_str());

    // Many small files: the engine's own cost per file (no index, no window),
    // their buffers kept from one file to the next as a batch keeps them.
    constexpr int kSmall = 2000;
    WriteSource(source, std::vector<unsigned char>(block.begin(), block.begin() + 10), 1);
    fx::BufferPool pool;
    fx::EngineOptions options;
    options.pool = &pool;
    const Timer smallTimer;
    for (int i = 0; i < kSmall && r.ok(); ++i)
        r = fx::EncryptFile({wxString::FromUTF8(source), wxString::FromUTF8(vault), &key}, options);
    const Timer::Elapsed small = smallTimer.Stop();
    if (!r.ok()) {
        std::fprintf(stderr, "small encrypt failed: %d\n", static_cast<int>(r.status));
        return 1;
    }
    std::printf("small files: %d x 10 bytes encrypted in %.3f s, %.3f ms a file\n", kSmall, small.wall,
                small.wall * 1000 / kSmall);

    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
