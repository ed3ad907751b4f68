#!/usr/bin/env bash
# Makes docs/chart-window.png and docs/chart-main.png: the chart window with
# four fields on the time axis, and the main window's chart zoomed in with the
# record marker, over 20,000 synthetic records, on the offscreen platform.
set -euo pipefail
source "$(dirname "$0")/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}"
build="${ORLISK_BUILD_DIR:-build}"  # relative to the repository
orlisk_build "$build" -DCMAKE_BUILD_TYPE=Release

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$ORLISK_ROOT/$build/src/ui/orlisk-chart-shot" "$work"
mkdir -p "$ORLISK_ROOT/docs"
cp "$work/chart-window-zoomed.png" "$ORLISK_ROOT/docs/chart-window.png"
cp "$work/chart-main-zoomed.png" "$ORLISK_ROOT/docs/chart-main.png"
echo "Wrote $ORLISK_ROOT/docs/chart-window.png and chart-main.png"
