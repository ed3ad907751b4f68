#!/bin/bash
# orlisk-decoder --help, --version and a usage error answer without any
# display: no X server, no Wayland, no platform chosen.
set -u
bin=$1
version=$2
fails=0
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QT_QPA_PLATFORMTHEME "$bin" "$@"; }
check() {  # name, expected status (a pattern), expected stdout pattern, expected stderr pattern
    local out err rc
    out=$(run "${@:5}" 2>/tmp/decoder_options.$$) && rc=0 || rc=$?
    err=$(cat /tmp/decoder_options.$$)
    rm -f /tmp/decoder_options.$$
    if ! [[ "$rc" =~ ^($2)$ ]] || ! grep -qE -- "$3" <<<"$out" || ! grep -qE -- "$4" <<<"$err"; then
        echo "FAIL $1: status $rc (want $2)"
        echo "stdout: $out"
        echo "stderr: $err"
        fails=$((fails + 1))
    else
        echo "ok   $1"
    fi
}
# The window itself cannot start here: the answers below are not a display's doing.
check "no display for the window" '[1-9][0-9]*' '^$' 'could not connect to display|no Qt platform plugin'
check "--help" 0 'Usage: .*\[FILE\.\.\.\]' '^$' --help
check "-h" 0 'Usage: ' '^$' -h
check "--version" 0 "^orlisk-decoder $version\$" '^$' --version
check "unknown option" 2 '^$' 'Unknown option .bogus.' --bogus a.kss
check "usage with the error" 2 '^$' 'Usage: .*\[FILE\.\.\.\]' --bogus
[ $fails -eq 0 ] && echo "6 passed, 0 failed" || echo "$((6 - fails)) passed, $fails failed"
[ $fails -eq 0 ]
