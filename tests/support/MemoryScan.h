// SPDX-License-Identifier: Apache-2.0
// Looking for copies of secrets in this process's memory, for the tests
// that check that nothing secret is left once an operation has ended.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/Sanitizers.h"

// One byte string to look for, named for the report.
struct Needle {
    const char* what;
    const unsigned char* bytes;
    size_t size;
};

// Where the process's readable and writable memory that belongs to no file
// (the heap, the stacks of every thread, anonymous mappings) holds one of
// `needles`, outside the test's own block [keep, keep + keepSize): one line
// "what in region at +0x..." each; empty when none is left.
std::vector<std::string> FindInMemory(const std::vector<Needle>& needles, const void* keep, size_t keepSize);

// The lines, each on its own line, for a test's message.
std::string Lines(const std::vector<std::string>& lines);

// Runs `work` below 256 KiB of stack that nothing else touches meanwhile,
// so that the frames the work used are still there for the scan.
void RunDeep(const std::function<void()>& work);
