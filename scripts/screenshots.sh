#!/usr/bin/env bash
# Makes the desktop screenshots in docs/: the window with the bundled KISS
# sample loaded, on an X server (Xvfb) with a window manager (openbox), as a
# user sees it:
#   docs/window-light.png      96 DPI, the desktop's default theme
#   docs/window-dark.png       96 DPI, a dark GTK theme (Adwaita:dark)
#   docs/window-maximized.png  maximised on a 1366x768 laptop screen
#   docs/window-144dpi.png     144 DPI (scale factor 1.5), resized larger than laid out
# Anyone can rerun it; the Debian packages it needs are installed first.
set -euo pipefail
source "$(dirname "$0")/common.sh"
orlisk_install "${ORLISK_PACKAGES[@]}" xvfb openbox qt6-gtk-platformtheme
build="${ORLISK_BUILD_DIR:-build}"  # relative to the repository
ORLISK_TARGETS=orlisk-decoder orlisk_build "$build" -DCMAKE_BUILD_TYPE=Release

work="$(mktemp -d)"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$ORLISK_ROOT/docs"
# The decode dump lands in the working directory, not in the repository; the
# sample is copied there so that the status line shows just its name.
cp "$ORLISK_ROOT/samples/pass-2026-06-09.kss" "$work/"
cd "$work"
# Nothing of the user's own settings (a remembered window size) is used.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

display=97
# shot NAME SCREEN DPI [ENV=VALUE...] -- [orlisk-decoder options...]
shot() {
  local name="$1" screen="$2" dpi="$3"; shift 3
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  display=$((display + 1))
  Xvfb ":$display" -screen 0 "${screen}x24" -dpi "$dpi" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  local i
  for i in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  DISPLAY=":$display" openbox >"$work/openbox.log" 2>&1 &
  local wm=$!
  pids+=("$wm")
  sleep 1
  env DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_FONT_DPI="$dpi" "${env[@]}" \
    "$ORLISK_ROOT/$build/orlisk-decoder" --screenshot "$ORLISK_ROOT/docs/$name" \
    --field 64 "$@" --load pass-2026-06-09.kss
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
  echo "Wrote $ORLISK_ROOT/docs/$name"
}

shot window-light.png 1920x1080 96 --
shot window-dark.png 1920x1080 96 QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark --
shot window-maximized.png 1366x768 96 -- --maximized
shot window-144dpi.png 2560x1600 144 -- --size 1250x900
