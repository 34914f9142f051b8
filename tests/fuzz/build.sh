#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer harnesses of tests/fuzz into OUTDIR.  Exits 77 (a
# skipped test) when clang or its libFuzzer runtime is missing.
#   tests/fuzz/build.sh OUTDIR
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: build.sh OUTDIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
clang=${FUZZ_CXX:-clang++}
if ! command -v "$clang" >/dev/null 2>&1; then
  echo "no $clang: the fuzz harnesses are not built"
  exit 77
fi
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if ! echo "$probe" | "$clang" -x c++ -fsanitize=fuzzer - -o "$out/probe" 2>/dev/null; then
  echo "$clang has no libFuzzer (Debian: libclang-rt-14-dev): the fuzz harnesses are not built"
  exit 77
fi
cxx="$clang"
if command -v ccache >/dev/null 2>&1; then
  cxx="ccache $clang"
fi
make -s -f "$src/tests/fuzz/Makefile" -j2 SRC="$src" OUT="$out" CXX="$cxx"
