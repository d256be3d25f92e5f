#!/usr/bin/env bash
# A run that diverges in a real window stops stepping, stays open and paused, and shows a red
# "diverged at step N" over the field. Usage: diverge_window.sh <path-to-kestrelbay>
set -u
for tool in xvfb-run import convert tesseract; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: real-window test skipped"
        exit 77
    fi
done
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'leak:libdbus-1.so\nleak:libubsan.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# A 16 x 8 channel on forward Euler with a large step: finite at first, nan within 100 steps.
{
    for line in $(seq 1 99); do
        case $line in
            3) echo "mode 0" ;; 4) echo "nx 16" ;; 5) echo "ny 8" ;; 6) echo "lx 1.0" ;;
            7) echo "ly 0.5" ;; 8) echo "nstart 0" ;; 9) echo "nend 5000" ;; 10) echo "dtdiv 1" ;;
            12) echo "scheme 0" ;; 14) echo "filter 0.1" ;; 15) echo "prelax 1.5" ;;
            16) echo "tol 1e-3" ;; 17) echo "itmax 50" ;; 22) echo "u0 1.0" ;; 24) echo "rho0 1.2" ;;
            25) echo "temp0 300" ;; 28) echo "u1 1.0" ;; 30) echo "rho1 1.2" ;; 53) echo "visc 1e-3" ;;
            54) echo "R 287" ;; 67) echo "scale 24" ;; 68) echo "nfig 1000" ;; 69) echo "ndump 1000" ;;
            70) echo "showbc 1" ;; 71) echo "dispvar 4" ;; 83) echo "psize 1" ;; 84) echo "preset 100" ;;
            85) echo "np 1000" ;;
            1|2|11|19|27|33|39|43|45|50|52|58|63|66|80|86|90|94|96|97) echo "# heading $line" ;;
            *) echo "v$line 0" ;;
        esac
    done
} >"$work/grid.txt"
convert -size 16x8 xc:white -fill black -draw "line 0,0 15,0" -draw "line 0,7 15,7" \
    -fill blue -draw "line 0,1 0,6" -type TrueColor "BMP3:$work/bc.bmp"
export bin work

xvfb-run -a -s "-screen 0 800x600x24" bash -c '
set -u
unset SDL_VIDEODRIVER
cd "$work"
"$bin" --case blow >"$work/out" 2>"$work/err" &
pid=$!
fail() {
    echo "FAIL: $*"
    echo "--- program output:"; cat "$work/out" "$work/err"
    kill "$pid" 2>/dev/null
    exit 1
}
for _ in $(seq 300); do
    grep -q "diverged at step" "$work/err" && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended instead of pausing"
    sleep 0.1
done
grep -q "diverged at step" "$work/err" || fail "no divergence reported within 30 s"
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "the program ended instead of pausing at the broken step"
import -window root "$work/shot.png" || fail "no screenshot"
# The red note, read back: only reddish pixels kept (black on white), upscaled, OCR.
step=$(sed -n "s/.*diverged at step \([0-9]*\).*/\1/p" "$work/err" | head -n1)
convert "$work/shot.png" -fx "(r>0.55 && g<0.35 && b<0.35) ? 0 : 1" -resize 400% "$work/red.png"
seen=$(tesseract "$work/red.png" - 2>/dev/null | tr "\n" " ")
case "$seen" in
    *"at step $step"*) ;;
    *) fail "no red note on screen (OCR of the red pixels: $seen)" ;;
esac
# Paused: no step after the broken one was written.
next=$(printf "blow/dump/ru-%09d.dat" $((step + 1)))
[ -e "$work/$next" ] && fail "a step after the broken one was written"
[ -e "$work/$(printf "blow/figs/figure-%09d.bmp" "$step")" ] || fail "the broken step has no figure"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "PASS: paused at step $step, the note reads: $seen"
'
