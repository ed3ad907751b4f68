#!/usr/bin/env bash
# Installs into a temporary prefix and runs the window from there as a user
# who may not write into it, as after an install under /usr: conf.ini is
# looked for beside the program, then in $XDG_CONFIG_HOME/orlisk-decoder/,
# and screenshots go to the user's pictures folder unless conf.ini says
# otherwise. Exit 77 (skipped) where no such user can be had.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source_dir="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/orlisk-decoder bin/orlisk-cli share/applications/orlisk-decoder.desktop \
         share/icons/hicolor/scalable/apps/orlisk-decoder.svg share/mime/packages/orlisk-decoder.xml; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
# The SatNOGS decoder description as the tree holds it (which its own test
# keeps equal to what orlisk-cli --write-ksy makes).
cmp -s "$source_dir/packaging/satnogs/orlisk.ksy" "$prefix/share/orlisk-decoder/orlisk.ksy" ||
  fail "share/orlisk-decoder/orlisk.ksy is not packaging/satnogs/orlisk.ksy"
# The Grafana dashboard likewise (orlisk-cli --write-grafana).
cmp -s "$source_dir/packaging/grafana/orlisk-dashboard.json" "$prefix/share/orlisk-decoder/orlisk-dashboard.json" ||
  fail "share/orlisk-decoder/orlisk-dashboard.json is not packaging/grafana/orlisk-dashboard.json"

# What desktops and Debian check, on the files as installed: the desktop
# entry, the AppStream metainfo (offline: no URL is fetched) and the manual
# pages, read as lintian reads them.
desktop-file-validate "$prefix/share/applications/orlisk-decoder.desktop" || fail "desktop entry not valid"
appstreamcli validate --no-net "$prefix/share/metainfo/invalid.orlisk_decoder.orlisk_decoder.metainfo.xml" ||
  fail "AppStream metainfo not valid"
for page in orlisk-cli orlisk-decoder; do
  man_page="$prefix/share/man/man1/$page.1.gz"
  [ -s "$man_page" ] || fail "manual page $page.1.gz not installed"
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "manual page $page: $warnings"
  LC_ALL=C.UTF-8 man -l "$man_page" 2>/dev/null | grep -q "^NAME" || fail "manual page $page shows no NAME section"
done

home="$work/home"
mkdir -p "$home/in"
cp "$source_dir/samples/pass-2026-06-09.kss" "$home/in/pass.kss"
if [ "$(id -u)" -eq 0 ]; then
  # root writes anywhere: the program runs as nobody, who owns only $home.
  if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
    echo "SKIP: running as root without setpriv or the user nobody" >&2
    exit 77
  fi
  chown -R nobody "$home"
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
else
  as_user=()
fi

# Runs the installed window, loads the sample and presses "S".
press_s() {
  (cd "$home" && "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    QT_QPA_PLATFORM=offscreen LC_ALL=C "$prefix/bin/orlisk-decoder" \
    --screenshot "$home/window.png" --press-s --load "$home/in/pass.kss" 2>"$home/stderr") ||
    { cat "$home/stderr" >&2; fail "orlisk-decoder did not run"; }
}
# The screenshot is pass.png, or pass.bmp where an nconvert on PATH is still at work.
shot_in() { [ -e "$1/pass.png" ] || [ -e "$1/pass.bmp" ]; }

# conf.ini beside the program comes first.
mkdir -p "$home/beside-shots" "$home/.config/orlisk-decoder" "$home/user-shots"
[ -z "${as_user[*]}" ] || chown nobody "$home/beside-shots" "$home/user-shots" "$home/.config" "$home/.config/orlisk-decoder"
printf 'IMAGE_PATH = %s/\r\n' "$home/beside-shots" >"$prefix/bin/conf.ini"
printf 'IMAGE_PATH = %s/\r\n' "$home/user-shots" >"$home/.config/orlisk-decoder/conf.ini"
[ -n "${as_user[*]}" ] || chmod -R a-w "$prefix"
press_s
shot_in "$home/beside-shots" || fail "conf.ini beside the program was not read first"

# Then the user's conf.ini.
chmod u+w "$prefix/bin" && rm "$prefix/bin/conf.ini"
[ -n "${as_user[*]}" ] || chmod a-w "$prefix/bin"
press_s
shot_in "$home/user-shots" || fail "\$XDG_CONFIG_HOME/orlisk-decoder/conf.ini was not read"

# Without conf.ini the pictures folder, as the program's folder is read-only;
# a user who has none yet gets it.
rm "$home/.config/orlisk-decoder/conf.ini"
press_s
shot_in "$home/Pictures" || fail "the screenshot did not go to ~/Pictures"
[ ! -e "$prefix/bin/pass.bmp" ] && [ ! -e "$prefix/bin/pass.png" ] || fail "wrote into the program's folder"
[ -s "$home/window.png" ] || fail "no picture of the window"
chmod -R u+w "$prefix"
echo "installed program: conf.ini and screenshot folders as expected"
