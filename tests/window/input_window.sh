#!/usr/bin/env bash
# The program in a real X window, driven the way a person does (key down, a hold of 10 to
# 300 ms, key up; quick clicks): the prompt's Enter does not also confirm, Escape there asks
# again; in a replay two held digits show the winner only, one Space press removes one
# level, a zero-length click marks a profile point, two Ctrl+P within a second leave two
# snapshots; a case window larger than the screen fits it.
# Usage: input_window.sh <path-to-kestrelbay>
set -u
. "$(dirname "$0")/window_setup.bash" "$1" xvfb-run xdotool import convert tesseract timeout

# A small constant-density case at rest (a uniform picture), written from the channel
# example with some values replaced.
make_case() {  # dir nx ny scale nend ndump
    mkdir -p "$1"
    cp "$src/examples/channel/bc.bmp" "$1/"
    sed -e "s/^nx .*/nx         $2/" -e "s/^ny .*/ny         $3/" -e "s/^scale .*/scale      $4/" \
        -e "s/^nend .*/nend       $5/" -e "s/^ndump .*/ndump      $6/" -e "s/^nfig .*/nfig       0/" \
        -e "s/^u[01] .*/u0         0/" -e "s/^dispvar .*/dispvar    1/" -e "s/^ptype .*/ptype      0/" \
        -e "s/^cmap .*/cmap       1/" -e "s/^showbc .*/showbc     0/" \
        "$src/examples/channel/grid.txt" >"$1/grid.txt"
}
make_case "$work/replay" 64 32 4 2 1
(cd "$work/replay" && timeout 120 "$bin" --headless --case small >/dev/null 2>&1) ||
    { echo "FAIL: the headless run that writes the dumps failed"; exit 1; }
make_case "$work/big" 600 240 4 100000 0
mkdir -p "$work/prompt"

timeout 500 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
set -u
unset SDL_VIDEODRIVER
pid=
. "$lib"
durations="10 80 150 300"

# ---- the project prompt
start "$work/prompt" "Kestrelbay ver 4.0"
for d in $durations; do
    xdotool type --delay 60 "n$d"
    press Return "$d"
    sleep 1.2
    [ -e "$work/prompt/n$d" ] && fail "Enter held $d ms at the prompt also confirmed the name"
    press Escape "$d"
    sleep 0.6
    [ -e "$work/prompt/n$d" ] && fail "Escape held $d ms at the confirmation confirmed"
    # Asked again: a new name, confirmed on purpose, is created.
    xdotool type --delay 60 "a$d"
    press Return "$d"
    sleep 0.6
    press Return "$d"
    for _ in $(seq 30); do [ -d "$work/prompt/a$d/dump" ] && break; sleep 0.1; done
    [ -d "$work/prompt/a$d/dump" ] || fail "after Escape ($d ms) the prompt did not ask again"
    sleep 0.6
    press Return "$d"  # leaves the issue screen of the case without grid.txt
    sleep 0.6
done
[ -n "$(ls -d "$work"/prompt/n* 2>/dev/null)" ] && fail "a name was confirmed by the entry Enter"
stop

# ---- a replay, paused by nature
start "$work/replay" "Kestrelbay ver 4.0 - case: small -a" --case "small -a"
sleep 1
# Field 256 x 128 at (130, 2) in a 516 x 160 window; panel text rows at y 132 and 146.
# The first word of the quantity label tells "rho", "v" and "vort" apart.
label() { shot; read_text 218 130 100 15 7 | cut -d " " -f 1; }
[ "$(label)" = rho ] || fail "first label: $(label)"
for d in $durations; do
    xdotool keydown 3 keydown 5
    sleep "$(printf "0.%03d" "$d")"
    shot
    held=$(read_text 218 130 100 15 7 | cut -d " " -f 1)
    xdotool keyup 3 keyup 5
    sleep 0.8
    after=$(label)
    [ "$after" = v ] || fail "3 and 5 held $d ms: \"$after\" after release (held: \"$held\")"
    press 1 "$d"
    sleep 0.5
done

# Profile point: a zero-length click marks it in red.
red() { shot; convert "$work/shot.png" -crop 256x128+130+2 +repage -fill black +opaque "#ff0000" -fill white -opaque "#ff0000" \
        -format "%[fx:int(mean*w*h+0.5)]" info:; }
[ "$(red)" = 0 ] || fail "red pixels before the click"
xdotool mousemove --window "$wid" 200 60 click 1
sleep 0.5
n=$(red)
[ "$n" -gt 0 ] || fail "a zero-length click did not mark a profile point"

# Levels: right clicks add, one Space press removes one, whatever its length.
count() { shot; read_text 131 3 17 17 10 | tr -dc 0-9; }  # the level count box
xdotool mousemove --window "$wid" 260 60 click 3
sleep 0.3
xdotool click 3
sleep 0.3
xdotool click 3
sleep 0.3
[ "$(count)" = 3 ] || fail "three right clicks gave $(count) levels"
for d in $durations; do
    press space "$d"
    sleep 0.2
    got=$(count)
    [ "$got" = 2 ] || fail "one Space press of $d ms left \"$got\" levels, not 2"
    xdotool click 3
    sleep 0.3
done

# Two snapshots within a second.
xdotool keydown ctrl keydown p
sleep 0.1
xdotool keyup p
sleep 0.55
xdotool keydown p
sleep 0.1
xdotool keyup p keyup ctrl
sleep 1
n=$(ls "$work/replay/small/figs" | grep -c "^snapshot-")
[ "$n" = 2 ] || fail "two Ctrl+P left $n snapshot files"
stop

# ---- a case window larger than the screen
start "$work/big" "Kestrelbay ver 4.0 - case: big" --case big
sleep 1
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -le 1024 ] && [ "$HEIGHT" -le 768 ] || fail "window ${WIDTH}x$HEIGHT larger than the screen"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 768 ] ||
    fail "window at $X,$Y size ${WIDTH}x$HEIGHT is not on the screen"
# The whole panel is in the picture: its bottom rows have the panel colour right across.
# (Polled: a slow build, or a busy machine, may take seconds over the first frame.)
panel=0
for _ in $(seq 40); do
    import -window root "$work/screen.png"
    panel=$(convert "$work/screen.png" -crop "${WIDTH}x3+$X+$((Y + HEIGHT - 4))" +repage \
            -fill white -fuzz 4% -opaque "rgb(12,12,24)" -fill black +opaque white \
            -format "%[fx:mean]" info:)
    awk -v m="$panel" "BEGIN { exit !(m > 0.9) }" && break
    sleep 0.5
done
awk -v m="$panel" "BEGIN { exit !(m > 0.9) }" || fail "the panel is not on the screen ($panel)"
stop
echo "real-window input test passed"
'
