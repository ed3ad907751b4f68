#!/usr/bin/env bash
# Makes docs/chart-window.png, docs/chart-main.png and docs/chart-export.png:
# the chart window with four fields on the time axis (and as "Save as PNG..."
# writes it), and the main window's chart zoomed in with the record marker,
# over 20,000 synthetic records, on the offscreen platform.
set -euo pipefail
source "$(dirname "$0")/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}"
build="${ORLISK_BUILD_DIR:-build}"  # relative to the repository
ORLISK_TARGETS=orlisk-chart-shot orlisk_build "$build" -DCMAKE_BUILD_TYPE=Release

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$ORLISK_ROOT/$build/src/ui/orlisk-chart-shot" "$work"
mkdir -p "$ORLISK_ROOT/docs"
cp "$work/chart-window-zoomed.png" "$ORLISK_ROOT/docs/chart-window.png"
cp "$work/chart-main-zoomed.png" "$ORLISK_ROOT/docs/chart-main.png"
cp "$work/chart-export.png" "$ORLISK_ROOT/docs/chart-export.png"
echo "Wrote $ORLISK_ROOT/docs/chart-window.png, chart-main.png and chart-export.png"
