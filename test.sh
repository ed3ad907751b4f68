#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}"
orlisk_build build -DCMAKE_BUILD_TYPE=Release
cd "$ORLISK_ROOT/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
