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
QT_QPA_PLATFORM=offscreen "$ORLISK_ROOT/$build/orlisk-decoder" \
  --screenshot "$ORLISK_ROOT/docs/screenshot.png" \
  --field 64 --load pass-2026-06-09.kss
echo "Wrote $ORLISK_ROOT/docs/screenshot.png"
