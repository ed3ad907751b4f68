#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds twice:
# - the release build of what is packaged (the programs, their manual pages)
#   and the benchmarks (so that they keep compiling), with the checks that
#   need it: the install, --help without a display, and the Debian package
#   with lintian;
# - the sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer) of
#   everything, where the whole suite runs: any report, a leak included,
#   fails the test that caused it.
# Each test program is built and run once, under the sanitizers, which see
# more than a plain run of the same tests; building the suite twice took more
# than a third of test.sh's time.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}"
orlisk_check_format

# Warnings fail the build in CI; locally they are shown and the build goes on.
werror=OFF
[ -n "${CI:-}" ] && werror=ON

# What the release build checks: the install of what is packaged (there
# only) and --help without a display (in both builds).
release_only='^install\.'
release_checks="$release_only|^ui\.decoder_options\$"

ORLISK_TARGETS=orlisk_release_checks orlisk_build build -DCMAKE_BUILD_TYPE=Release -DORLISK_BUILD_BENCH=ON \
  -DORLISK_WERROR="$werror" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
cd "$ORLISK_ROOT/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -R "$release_checks"

# The Debian package of the release build: built by CPack, its dependencies
# found by dpkg-shlibdeps, and no lintian errors.
rm -f orlisk-decoder_*.deb
cpack -G DEB >/dev/null
lintian --fail-on error orlisk-decoder_*.deb

# Child processes the tests start (orlisk-cli) inherit the options.
orlisk_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLISK_SANITIZE=ON -DORLISK_BUILD_BENCH=OFF \
  -DORLISK_WERROR="$werror"
cd "$ORLISK_ROOT/build-asan"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
LSAN_OPTIONS="suppressions=$ORLISK_ROOT/scripts/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -E "$release_only"
