#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz harnesses and runs each for SECONDS, starting from the
# seed corpus committed in tests/fuzz/corpus (the inputs it finds go to
# OUTDIR, not into the source tree).  A crash or a broken invariant fails.
#   tests/fuzz/run.sh OUTDIR [SECONDS]     (CI: a few seconds; by hand: longer)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: run.sh OUTDIR [SECONDS]}
seconds=${2:-10}
bash "$here/build.sh" "$out" || exit $?
out=$(cd "$out" && pwd)
status=0
for harness in config_reader vault_index vault_file; do
  mkdir -p "$out/corpus/$harness" "$out/findings/$harness"
  echo "== $harness: $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=0 "$out/fuzz_$harness" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/findings/$harness/" \
      "$out/corpus/$harness" "$here/corpus/$harness"; then
    echo "== $harness failed: the input is in $out/findings/$harness"
    status=1
  fi
done
exit $status
