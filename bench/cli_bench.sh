#!/usr/bin/env bash
# orlisk-cli end to end on the benchmark log, against three yardsticks: copying
# the input and the output file (cp), the same copy made durable as the
# export is (each copy flushed to disk), and a straightforward Python decoder
# doing the same job (bench/reference_decoder.py). The log: 20,000 beacons with
# random payloads, each after 12 other frames and a text time stamp (about
# 18 MB); the job: decode it and write the CSV export (about 22 MB).
#
# Prints for each: the median wall time and the median CPU time (user +
# system) of RUNS runs from a warm page cache, and the peak memory (max RSS).
# CPU time is the steadier figure on a machine shared with other jobs.
#
# Usage: bench/cli_bench.sh [BUILD_DIR] [RUNS] [OTHER_CLI]    (default: build, 5 runs)
# OTHER_CLI: another orlisk-cli (an earlier build) timed in the same runs,
# with a check that its export is identical.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
other="${3:-}"
cli="$build/orlisk-cli"
gen="$build/orlisk-samplegen"
for tool in "$cli" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (Release)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orlisk-cli-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
log="$work/log.kss"
"$gen" kiss "$log" --beacons 20000 --other 12 --random-payloads
cat -- "$log" >/dev/null
"$cli" -o "$work/cli.csv" -- "$log"  # one run with the summary, and a warm-up
echo "log: $(stat -c %s -- "$log") bytes, export: $(stat -c %s -- "$work/cli.csv") bytes"

# Runs a command RUNS times; prints "NAME: wall W s, cpu C s, max RSS M KB" (medians, largest RSS).
measure() {
  local name="$1"; shift
  local walls=() cpus=() rss=0
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o "$work/time" -f "%e %U %S %M" "$@" >/dev/null
    read -r e u s m <"$work/time"
    walls+=("$e")
    cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')")
    ((m > rss)) && rss=$m
  done
  local w c
  w=$(printf '%s\n' "${walls[@]}" | sort -g | sed -n "$((runs / 2 + 1))p")
  c=$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n "$((runs / 2 + 1))p")
  printf '%-22s wall %6.3f s   cpu %6.3f s   max RSS %7d KB\n' "$name:" "$w" "$c" "$rss"
  eval "${name//[^a-z]/_}_wall=$w ${name//[^a-z]/_}_cpu=$c"
}

measure "orlisk-cli" "$cli" --quiet -o "$work/cli.csv" -- "$log"
measure "cp" sh -c 'cp -- "$1" "$3.in" && cp -- "$2" "$3.out"' cp "$log" "$work/cli.csv" "$work/copy"
# sync with file names flushes each of them to disk (fsync).
measure "durable cp" sh -c 'cp -- "$1" "$3.in" && cp -- "$2" "$3.out" && sync -- "$3.in" "$3.out"' cp \
  "$log" "$work/cli.csv" "$work/copy"
if [ -n "$other" ]; then
  measure "other orlisk-cli" "$other" --quiet -o "$work/other.csv" -- "$log"
  if cmp -s "$work/other.csv" "$work/cli.csv"; then echo "the other export is identical"; else echo "the other export DIFFERS"; fi
  awk -v cw="$durable_cp_wall" -v cc="$durable_cp_cpu" -v w="$other_orlisk_cli_wall" -v c="$other_orlisk_cli_cpu" \
    'BEGIN { printf "other / durable cp:  wall %.1fx, cpu %.1fx\n", w / cw, c / cc }'
fi
if command -v python3 >/dev/null 2>&1; then
  runs_saved=$runs
  runs=1
  measure "python" python3 "$root/bench/reference_decoder.py" -o "$work/py.csv" "$log"
  runs=$runs_saved
  if cmp -s "$work/py.csv" "$work/cli.csv"; then echo "the Python export is identical"; else echo "the Python export DIFFERS"; fi
  awk -v pw="$python_wall" -v pc="$python_cpu" -v w="$orlisk_cli_wall" -v c="$orlisk_cli_cpu" \
    'BEGIN { printf "orlisk-cli / python: wall 1/%d, cpu 1/%d\n", pw / w, pc / c }'
fi
awk -v cw="$cp_wall" -v cc="$cp_cpu" -v w="$orlisk_cli_wall" -v c="$orlisk_cli_cpu" \
  'BEGIN { printf "orlisk-cli / cp:     wall %.1fx, cpu %.1fx\n", w / cw, c / cc }'
awk -v cw="$durable_cp_wall" -v cc="$durable_cp_cpu" -v w="$orlisk_cli_wall" -v c="$orlisk_cli_cpu" \
  'BEGIN { printf "orlisk-cli / durable cp: wall %.1fx, cpu %.1fx\n", w / cw, c / cc }'
