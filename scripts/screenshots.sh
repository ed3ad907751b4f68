#!/usr/bin/env bash
# Makes the desktop screenshots in docs/: the window with the bundled KISS
# sample loaded, and its chart window, on an X server (Xvfb) with a window
# manager (openbox), as a user sees them, in the light and the dark theme:
#   docs/window-{light,dark}-1920x1080-96dpi.png        a desktop screen, 96 DPI
#   docs/chart-window-{light,dark}-1920x1080-96dpi.png
#   docs/window-{light,dark}-1366x768-144dpi.png        a laptop screen at 144 DPI
#   docs/chart-window-{light,dark}-1366x768-144dpi.png
#   docs/window-maximized.png  maximised on a 1366x768 screen at 96 DPI
# The dark pictures are taken under a dark GTK theme (Adwaita:dark) with
# View > Theme set to Dark.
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
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

display=97
# shot NAME SCREEN DPI THEME [ENV=VALUE...] -- [orlisk-decoder options...]
# Each shot has settings of its own, nothing of the user's or of the shot
# before (a remembered window size), but the theme.
shot() {
  local name="$1" screen="$2" dpi="$3" theme="$4"; shift 4
  export XDG_CONFIG_HOME="$work/config-$name"
  mkdir -p "$XDG_CONFIG_HOME/orlisk-decoder"
  printf '[view]\ntheme=%s\n' "$theme" >"$XDG_CONFIG_HOME/orlisk-decoder/orlisk-decoder.ini"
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

dark_desktop=(QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark)
for place in 1920x1080:96 1366x768:144; do
  screen="${place%:*}" dpi="${place#*:}"
  shot "window-light-${screen}-${dpi}dpi.png" "$screen" "$dpi" light -- \
    --chart-window "$ORLISK_ROOT/docs/chart-window-light-${screen}-${dpi}dpi.png"
  shot "window-dark-${screen}-${dpi}dpi.png" "$screen" "$dpi" dark "${dark_desktop[@]}" -- \
    --chart-window "$ORLISK_ROOT/docs/chart-window-dark-${screen}-${dpi}dpi.png"
done
shot window-maximized.png 1366x768 96 light -- --maximized
