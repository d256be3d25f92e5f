#!/usr/bin/env bash
# Real window under a virtual X server: the back buffer reaches the screen pixel for pixel,
# also stretched; a held key reaches key_down; the pointer is scaled back to surface pixels;
# the close button ends the pump loop. Usage: kit_window.sh <path-to-kestrelbay>
set -u
for tool in xvfb-run xdotool import compare; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: real-window test skipped"
        exit 77
    fi
done
probe="$(dirname "$1")/kit_window_probe"
if [ ! -x "$probe" ]; then
    echo "FAIL: helper $probe not built"
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Under the leak checker: the system D-Bus library that SDL's X11 video opens keeps a
# buffer (and the sanitizer runtime's own blocks hanging off it) for the whole process.
printf 'leak:libdbus-1.so\nleak:libubsan.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export probe work

xvfb-run -a -s "-screen 0 640x480x24" bash -c '
set -u
unset SDL_VIDEODRIVER
"$probe" show "$work" >"$work/out" 2>"$work/err" &
pid=$!
fail() {
    echo "FAIL: $*"
    echo "--- probe output:"; cat "$work/out" "$work/err"
    kill "$pid" 2>/dev/null
    exit 1
}
wait_for() {
    for _ in $(seq 100); do
        grep -qx "$1" "$work/out" && return 0
        sleep 0.1
    done
    return 1
}
wait_for ready || fail "the window did not open"
wid=$(xdotool search --sync --name "^kit window probe$" | head -n 1)
[ -n "$wid" ] || fail "window not found"
sleep 0.5

import -window "$wid" "$work/shot.png" || fail "screenshot failed"
# Channels are expanded from 5 and 6 bits; rounding may differ by one level.
diff=$(compare -metric AE -fuzz 1% "$work/shot.png" "$work/buffer.bmp" null: 2>&1)
[ "$diff" = 0 ] || fail "screen and back buffer differ: $diff"

xdotool windowfocus --sync "$wid"
xdotool keydown q
sleep 0.3
xdotool keyup q
wait_for "key Q" || fail "the key did not reach key_down"

xdotool windowsize --sync "$wid" 320 200
sleep 0.5
import -window "$wid" -filter point -resize 50% "$work/stretched.png" || fail "screenshot failed"
diff=$(compare -metric AE -fuzz 1% "$work/stretched.png" "$work/buffer.bmp" null: 2>&1)
[ "$diff" = 0 ] || fail "stretched window does not show the back buffer: $diff"
xdotool mousemove --window "$wid" 200 100
wait_for "mouse 100 50" || fail "pointer not scaled back to surface pixels"

"$probe" close "$wid"
wait_for closed || fail "closing the window did not end the pump loop"
wait "$pid" || fail "probe exit status $?"
echo "real-window test passed"
'
