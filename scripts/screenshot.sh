#!/usr/bin/env bash
# Makes docs/screenshot.png: the window with the bundled KISS sample loaded,
# drawn on the offscreen platform and saved from the window's own picture.
set -euo pipefail
source "$(dirname "$0")/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}"
build="${ORLISK_BUILD_DIR:-build}"  # relative to the repository
orlisk_build "$build" -DCMAKE_BUILD_TYPE=Release

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$ORLISK_ROOT/docs"
# The decode dump lands in the working directory, not in the repository; the
# sample is copied there so that the status line shows just its name.
cp "$ORLISK_ROOT/samples/pass-2026-06-09.kss" "$work/"
cd "$work"
# A full-HD screen at 96 DPI: the offscreen platform's own 800x600 screen
# would make the window shrink to fit it.
printf '{ "screens": [ { "name": "docs", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }\n' \
  >"$work/screen.json"
QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" "$ORLISK_ROOT/$build/orlisk-decoder" \
  --screenshot "$ORLISK_ROOT/docs/screenshot.png" \
  --field 64 --load pass-2026-06-09.kss
echo "Wrote $ORLISK_ROOT/docs/screenshot.png"
