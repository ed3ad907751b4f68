#!/usr/bin/env bash
# Installs what is missing, builds and starts the window. Without a display it
# decodes the bundled samples with orlisk-cli instead.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}"
orlisk_build build -DCMAKE_BUILD_TYPE=Release

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # The window writes its decode dump, orlisk_help.txt, into the working directory.
  cd "$ORLISK_ROOT/build"
  exec ./orlisk-decoder
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): decoding the bundled samples with orlisk-cli instead."
out="$ORLISK_ROOT/build/samples-out"
mkdir -p "$out"
cp "$ORLISK_ROOT"/samples/*.kss "$ORLISK_ROOT"/samples/*.csv "$out"/
cd "$out"
for f in *.kss *.csv; do
  "$ORLISK_ROOT/build/orlisk-cli" "$f"
done
echo "Decoded the samples; the CSV exports are in $out"
