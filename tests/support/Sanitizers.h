// SPDX-License-Identifier: Apache-2.0
// Which sanitizer the tests were built with, for the tests that cannot mean
// the same there (a scan of memory: AddressSanitizer's stacks are fake
// stacks, freed memory waits in quarantine; a preloaded allocator).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FX_UNDER_ASAN 1
#endif
#endif
