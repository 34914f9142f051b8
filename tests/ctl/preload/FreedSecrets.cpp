// SPDX-License-Identifier: Apache-2.0
// A library a test preloads (LD_PRELOAD) into ferroxctl to see whether the
// memory it gives back still holds a secret: every block passed to free is
// searched for the bytes of FERROX_SECRET before it goes, and a line is
// appended to the file FERROX_SECRET_LOG for each block that holds them.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" void __libc_free(void* p);

namespace {

char gNeedle[256];
size_t gNeedleSize = 0;
int gLog = -1;

__attribute__((constructor)) void ReadSettings()
{
    const char* secret = std::getenv("FERROX_SECRET");
    const char* log = std::getenv("FERROX_SECRET_LOG");
    if (!secret || !log || std::strlen(secret) >= sizeof gNeedle)
        return;
    gLog = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    gNeedleSize = std::strlen(secret);
    std::memcpy(gNeedle, secret, gNeedleSize);
}

} // namespace

extern "C" void free(void* p)
{
    const size_t size = p ? ::malloc_usable_size(p) : 0;
    if (p && gNeedleSize > 0 && gLog >= 0 && ::memmem(p, size, gNeedle, gNeedleSize)) {
        // "a freed block of N bytes held the secret"
        char line[64] = "a freed block of ";
        size_t n = std::strlen(line), digits = 0;
        char reversed[24];
        for (size_t v = size; v > 0 || digits == 0; v /= 10)
            reversed[digits++] = static_cast<char>('0' + v % 10);
        while (digits > 0)
            line[n++] = reversed[--digits];
        static const char tail[] = " bytes held the secret\n";
        std::memcpy(line + n, tail, sizeof tail - 1);
        n += sizeof tail - 1;
        if (::write(gLog, line, n) < 0) {
            // Nothing to do: the test finds no line and fails on its own check.
        }
    }
    __libc_free(p);
}
