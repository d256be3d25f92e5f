#!/usr/bin/env bash
# The issue screens' text reads back whole by OCR in a 516-pixel window: "WENO_LFR" keeps
# its underscore, and a line too long for the window is wrapped, not cut. And Escape opens
# the menu at once during a step of two seconds. A desktop scale of 2 doubles the window.
# Usage: issue_text_window.sh <path-to-kestrelbay>
set -u
. "$(dirname "$0")/window_setup.bash" "$1" xvfb-run xdotool import convert tesseract timeout openbox

channel_case "$work/weno" -e "s/^scheme .*/scheme     4/"
channel_case "$work/courant" -e "s/^dtdiv .*/dtdiv      0.7/"
# Three stages whose original pressure iteration runs all its 70 sweeps (no tolerance is
# met) and waits 100 ms after each block of ten: two seconds a step.
channel_case "$work/long" -e "s/^projection .*/projection 0/" -e "s/^tol .*/tol        1e-300/" \
    -e "s/^itmax .*/itmax      70/" -e "s/^wait .*/wait       100/" -e "s/^scheme .*/scheme     1/"

timeout 400 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
set -u
. "$lib"
with_window_manager
# The red lines of an issue screen (516 x 288: rows from y 132, 20 apart), read as one text.
issue_text() {
    shot
    convert "$work/shot.png" -crop 496x120+10+128 +repage -fill white -fuzz 25% +opaque "#ff0000" \
        -fill black -opaque "#ff0000" -resize 400% -bordercolor white -border 40 "$work/crop.png"
    timeout 60 tesseract "$work/crop.png" - --psm 6 2>/dev/null | tr "\n" " " | tr -s " "
}
squash() { tr -d " " <<<"$1"; }

start "$work/weno" "Kestrelbay ver 4.0.*" --case weno
sleep 1
text=$(issue_text)
case $(squash "$text") in
    *WENO_LFRcanbeusedonlyforEulerequations.*) ;;
    *) fail "the WENO issue reads \"$text\"" ;;
esac
stop

start "$work/courant" "Kestrelbay ver 4.0.*" --case courant
sleep 1
text=$(issue_text)
for want in "Time step seems large." "The Courant number is 1.43." \
            "Above 1 only some schemes keep stable: raise dtdiv (line 10) = 0.7."; do
    case $(squash "$text") in
        *"$(squash "$want")"*) ;;
        *) fail "the issue line \"$want\" does not read whole: \"$text\"" ;;
    esac
done
stop

start "$work/long" "Kestrelbay ver 4.0 - case: long" --case long
sleep 3
# The menu box (425 x 90, grey edge) in the middle of the 516 x 160 window: its edge pixel
# is grey (180 in every channel, give or take the 16-bit rounding).
menu_shown() {
    import -window "$wid" -crop 1x1+46+16 +repage -format \
        "%[fx:abs(255*r-180)<6 && abs(255*g-180)<6 && abs(255*b-180)<6 ? 1 : 0]" info: 2>/dev/null
}
[ "$(menu_shown)" = 1 ] && fail "the menu is there before Escape"
t0=$(date +%s%N); menu_shown >/dev/null; grab=$(( ($(date +%s%N) - t0) / 1000000 ))
xdotool keydown Escape
t0=$(date +%s%N)
seen=""
for _ in $(seq 60); do
    if [ "$(menu_shown)" = 1 ]; then seen=$(( ($(date +%s%N) - t0) / 1000000 )); break; fi
done
xdotool keyup Escape
[ -n "$seen" ] || fail "Escape on a 2-s step opened no menu"
echo "menu after $seen ms (a screenshot takes $grab ms)"
[ $((seen - grab)) -le 200 ] || fail "Escape on a 2-s step took $seen ms to open the menu"
grep -q "diverged" "$work/err" && fail "the long-step case diverged"
press Return 100
stop
echo "issue texts and the menu on a long step passed"
' || exit 1

# A high-resolution desktop's scale doubles the window, not the picture.
timeout 120 xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
set -u
. "$lib"
with_window_manager
mkdir -p "$work/prompt"
GDK_SCALE=2 start "$work/prompt" "Kestrelbay ver 4.0"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 1032 ] && [ "$HEIGHT" = 576 ] || fail "a scale of 2 opened the prompt at ${WIDTH}x$HEIGHT"
stop
echo "desktop scale passed"
'
