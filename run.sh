#!/usr/bin/env bash
# Installs what is missing, builds, and decodes the bundled samples with orlisk-cli.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}"
orlisk_build build -DCMAKE_BUILD_TYPE=Release

out="$ORLISK_ROOT/build/samples-out"
mkdir -p "$out"
cp "$ORLISK_ROOT"/samples/*.kss "$ORLISK_ROOT"/samples/*.csv "$out"/
cd "$out"
for f in *.kss *.csv; do
  "$ORLISK_ROOT/build/orlisk-cli" "$f"
done
echo "Decoded the samples; the CSV exports are in $out"
