#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds and runs every test:
# in the release build (benchmarks built too, so that they keep compiling),
# builds and lints the Debian package, then once more under AddressSanitizer
# and UndefinedBehaviorSanitizer, without the tests that check only geometry
# or installed files.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}"
orlisk_check_format

# Warnings fail the build in CI; locally they are shown and the build goes on.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
orlisk_build build -DCMAKE_BUILD_TYPE=Release -DORLISK_BUILD_BENCH=ON -DORLISK_WERROR="$werror"
cd "$ORLISK_ROOT/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"

# The Debian package of the release build: built by CPack, its dependencies
# found by dpkg-shlibdeps, and no lintian errors.
rm -f orlisk-decoder_*.deb
cpack -G DEB >/dev/null
lintian --fail-on error orlisk-decoder_*.deb

# The same suite, the window's included, with the sanitizers: any report,
# a leak included, fails the test that caused it. Child processes the tests
# start (orlisk-cli) inherit the options. Warnings are judged in the release
# build above: the sanitizers' instrumentation makes gcc warn falsely
# (maybe-uninitialized, stringop-overflow), so they do not fail this one.
orlisk_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLISK_SANITIZE=ON -DORLISK_BUILD_BENCH=OFF \
  -DORLISK_WERROR=OFF
cd "$ORLISK_ROOT/build-asan"
# What only the release run needs: the window's layout at more than one
# screen and font set (geometry, which instrumentation does not change; one
# layout run stays to sanitize its code) and the install test (what is
# installed and where, already checked above).
asan_skip='^ui\.tst_layout\.(dpi120|dpi144|laptop120)\.|^ui\.tst_layout\.dpi96\.dejavu$|^install\.'
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
LSAN_OPTIONS="suppressions=$ORLISK_ROOT/scripts/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -E "$asan_skip"
