#!/usr/bin/env bash
# Times orlisk-cli end to end on a ~100 MB KISS log (20,000 beacons among
# other stations' frames and time-stamp frames), the CSV export included, from
# a warm page cache. Uses hyperfine when it is installed.
#
# Usage: bench/cli_bench.sh [BUILD_DIR] [RUNS]    (default: build, 10 runs)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-10}"
cli="$build/orlisk-cli"
gen="$build/orlisk-samplegen"
for tool in "$cli" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (Release)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/orlisk-cli-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
log="$work/log.kss"

# The same log as the core benchmark's.
"$gen" kiss "$log" --beacons 20000 --other 78
cat -- "$log" >/dev/null
echo "log: $(stat -c %s -- "$log") bytes"
"$cli" -- "$log"    # one run with the summary, and a warm-up
echo "export: $(stat -c %s -- "$work/log_tlm.csv") bytes"

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine --warmup 2 --runs "$runs" --command-name orlisk-cli "$(printf '%q --quiet -- %q' "$cli" "$log")"
  exit 0
fi

# No hyperfine: wall time of each run in milliseconds, then min, median, max.
times=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  "$cli" --quiet -- "$log"
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "orlisk-cli, $runs runs, wall ms: min ${sorted[0]}  median ${sorted[$((runs / 2))]}  max ${sorted[$((runs - 1))]}"
/usr/bin/time -f "one run: %e s elapsed, %U s user, %S s system, %M KB max RSS" "$cli" --quiet -- "$log"
