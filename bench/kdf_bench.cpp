// SPDX-License-Identifier: Apache-2.0
// kdf_bench [seconds] [rounds]: the cost of the passphrase key derivation on
// this machine.  Prints the processors and the load average, the time of
// scrypt at r = 8, p = 1 for N from 2^16 (64 MiB) doubling up to 1 GiB, then
// calibrates for the target (default 0.5 s) as a protected keychain does and
// times the chosen cost `rounds` times (default 5):
//   calibrated: N=... r=8 p=1, memory X MiB, calibration measured Y s
//   derive: median Z s (min .., max ..) over R rounds
// with the load average after and the peak RSS.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "core/crypto/Kdf.h"

namespace {

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double MiB(uint64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// One derivation of `cost`, in seconds (negative on failure).
double TimeOnce(const fx::ScryptCost& cost)
{
    fx::SecretString passphrase;
    passphrase.bytes = "correct horse battery staple";
    fx::KdfParams params;
    if (!fx::NewKdfParams(cost, params).ok())
        return -1;
    fx::KdfKey key;
    const auto start = std::chrono::steady_clock::now();
    const fx::KdfResult r = fx::DeriveKey(passphrase, params, key);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!r.ok()) {
        std::fprintf(stderr, "scrypt failed: %s\n", r.detail.c_str());
        return -1;
    }
    return took.count();
}

long PeakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    const double target = argc > 1 ? std::atof(argv[1]) : 0.5;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("processors: %ld online (%u for this process's threads), load average before: %s\n",
                sysconf(_SC_NPROCESSORS_ONLN), std::thread::hardware_concurrency(), LoadAverage().c_str());

    std::printf("scrypt at r=8 p=1 by N:\n");
    for (uint64_t n = uint64_t(1) << 16; n <= uint64_t(1) << 20; n *= 2) {
        const fx::ScryptCost cost {n, 8, 1};
        const double s = TimeOnce(cost);
        if (s < 0)
            return 1;
        std::printf("  N=2^%d  %7.1f MiB  %.3f s\n", __builtin_ctzll(n), MiB(cost.MemoryBytes()), s);
    }

    fx::KdfCalibration c;
    const fx::KdfResult r = fx::CalibrateKdf(target, c);
    if (!r.ok()) {
        std::fprintf(stderr, "calibration failed: %s\n", r.detail.c_str());
        return 1;
    }
    std::printf("calibrated for %.3f s: N=%llu (2^%d) r=%u p=%u, memory %.1f MiB, calibration measured %.3f s\n",
                target, static_cast<unsigned long long>(c.cost.n), __builtin_ctzll(c.cost.n),
                static_cast<unsigned>(c.cost.r), static_cast<unsigned>(c.cost.p), MiB(c.cost.MemoryBytes()),
                c.seconds);

    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double s = TimeOnce(c.cost);
        if (s < 0)
            return 1;
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    std::printf("derive: median %.3f s (min %.3f, max %.3f) over %d rounds\n", times[times.size() / 2],
                times.front(), times.back(), rounds);
    std::printf("load average after: %s, peak RSS %.1f MiB\n", LoadAverage().c_str(), PeakRssKiB() / 1024.0);
    return 0;
}
