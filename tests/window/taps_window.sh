#!/usr/bin/env bash
# Long steps in a real X window: taps of 120 ms while a step takes about 300 ms (the pressure
# iteration pumping the window between its blocks) all act once; right clicks of 120 ms while
# paused all add a level; a window resized to another shape keeps the picture's shape; the
# first frame after the window grew fills it; and,
# under a window manager, a case taller than a 1366 x 768 screen shows its whole panel.
# Usage: taps_window.sh <path-to-kestrelbay>
set -u
. "$(dirname "$0")/window_setup.bash" "$1" xvfb-run xdotool import convert tesseract timeout openbox

# Quantity 1 with map 1, no wall overlay.
make_case() {  # dir [sed expressions...]
    channel_case "$@" -e "s/^dispvar .*/dispvar    1/" -e "s/^cmap .*/cmap       1/" \
        -e "s/^showbc .*/showbc     0/"
}
# About 300 ms a step on any machine: each of the three stages' original pressure iteration
# runs all its 30 sweeps (no tolerance is met) and waits 30 ms after each block of ten.
make_case "$work/slow" -e "s/^projection .*/projection 0/" \
    -e "s/^tol .*/tol        1e-300/" -e "s/^itmax .*/itmax      30/" \
    -e "s/^wait .*/wait       30/" -e "s/^scheme .*/scheme     1/" \
    -e "s/^u[01] .*/u0         0/" -e "s/^ptype .*/ptype      0/"
make_case "$work/replay" -e "s/^nend .*/nend       2/" -e "s/^ndump .*/ndump      1/" -e "s/^u[01] .*/u0         0/" -e "s/^ptype .*/ptype      0/"
(cd "$work/replay" && timeout 120 "$bin" --headless --case small >/dev/null 2>&1) ||
    { echo "FAIL: the headless run that writes the dumps failed"; exit 1; }
make_case "$work/tall" -e "s/^ny .*/ny         200/" -e "s/^ly .*/ly         2.5/"

timeout 600 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
set -u
. "$lib"
with_window_manager
# Field 256 x 128 at (130, 2); the first word of the quantity label tells v and vort apart.
label() { shot; read_text 218 130 100 15 7 | cut -d " " -f 1; }

start "$work/slow" "Kestrelbay ver 4.0 - case: slow" --case slow
sleep 2
missed=""
for k in $(seq 20); do
    if [ $((k % 2)) = 1 ]; then key=3 want=v; else key=5 want=vort; fi
    press "$key" 120
    sleep 1
    got=$(label)
    [ "$got" = "$want" ] || missed="$missed $k($got)"
done
[ -z "$missed" ] || fail "taps of 120 ms on 300-ms steps that did not act:$missed"
grep -q diverged "$work/err" && fail "the slow case diverged: the taps did not all fall on long steps"
stop

start "$work/replay" "Kestrelbay ver 4.0 - case: small -a" --case "small -a"
sleep 1
xdotool mousemove --window "$wid" 260 60
for k in $(seq 20); do
    xdotool mousedown 3
    sleep 0.12
    xdotool mouseup 3
    sleep 0.35
done
shot
n=$(read_text 131 3 17 17 10 | tr -dc 0-9)
[ "$n" = 20 ] || fail "20 right clicks of 120 ms added \"$n\" levels"

# Stretched to twice its width the window shows the picture in its own shape, centred.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool windowsize --sync "$wid" $((WIDTH * 2)) "$HEIGHT"
sleep 1
shot
bars=$(convert "$work/shot.png" -crop "$((WIDTH / 2 - 4))x$HEIGHT+0+0" +repage \
       -fill white -opaque black -fill black +opaque white -format "%[fx:mean]" info:)
awk -v m="$bars" "BEGIN { exit !(m > 0.99) }" || fail "no black bar beside the picture ($bars)"
mid=$(convert "$work/shot.png" -crop "$((WIDTH / 2))x$HEIGHT+$((WIDTH / 2 + WIDTH / 4))+0" +repage \
      -fill white -opaque black -fill black +opaque white -format "%[fx:mean]" info:)
awk -v m="$mid" "BEGIN { exit !(m < 0.5) }" || fail "the picture is not in the middle ($mid)"
stop

# The one frame shown right after the window grew from 516 to 644 wide fills the new width.
"$probe" grow >"$work/grow.out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do grep -q presented "$work/grow.out" && break; sleep 0.1; done
grep -q presented "$work/grow.out" || fail "the growing window did not show its frame"
wid=$(xdotool search --name "^kit window probe\$" | head -n 1)
sleep 0.5
shot
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 644 ] || fail "the grown window is $WIDTH wide"
right=$(convert "$work/shot.png" -crop 128x288+516+0 +repage -colorspace gray -format "%[fx:mean]" info:)
awk -v m="$right" "BEGIN { exit !(m > 0.95) }" || fail "the first frame after growing is cut at the old width ($right)"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "long-step taps, clicks, letterbox and the grown frame passed"
' || exit 1

# A window manager frames the window only after it is shown: the fit must count the frame.
timeout 300 xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
set -u
. "$lib"
with_window_manager
start "$work/tall" "Kestrelbay ver 4.0 - case: tall" --case tall
sleep 4
import -window root "$work/screen.png"
# The panel colour right across the window, in its last rows, inside the screen.
eval "$(xdotool getwindowgeometry --shell "$wid")"
found=0
for y in $(seq 740 767); do
    m=$(convert "$work/screen.png" -crop "$((WIDTH - 20))x1+$((X + 10))+$y" +repage \
        -fill white -fuzz 4% -opaque "rgb(12,12,24)" -fill black +opaque white -format "%[fx:mean]" info:)
    awk -v m="$m" "BEGIN { exit !(m > 0.5) }" && found=1
done
[ "$found" = 1 ] || fail "the status panel of a tall case is below the screen edge"
# ... and the time label of its lower text row reads back whole
cp "$work/screen.png" "$work/shot.png"
text=""
for y in 736 740 744 748 752; do
    text=$(read_text $((X + 240)) "$y" 180 16 7)
    case $text in *sec*) break ;; esac
done
case $text in *sec*) ;; *) fail "the panel text \"$text\" is cut off" ;; esac
stop
echo "tall window under a window manager passed"
'
