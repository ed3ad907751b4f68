#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one of them.
#   fuzz/run.sh TARGET [SECONDS] [libFuzzer options...]
# TARGET is kiss, satnogs, hex, exports, telemetry, conf_ini, share or deframer. New inputs and any crash
# go to fuzz-out/TARGET (not tracked); the seeds in fuzz/corpus/TARGET are only
# read. A crash worth keeping: fix it, then copy the input into the seed corpus,
# where the corpus replay test runs it from then on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"
orlisk_install cmake make clang libclang-rt-14-dev
target="${1:?usage: fuzz/run.sh TARGET [SECONDS] [options...]}"
seconds="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DORLISK_FUZZ=ON -DORLISK_BUILD_GUI=OFF \
  -DORLISK_BUILD_TESTS=OFF -DORLISK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-fuzz" -j2 --target "fuzz_$target" >/dev/null
out="$root/fuzz-out/$target"
mkdir -p "$out/corpus"
exec "$root/build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/" -print_final_stats=1 "$@" "$out/corpus" "$root/fuzz/corpus/$target"
