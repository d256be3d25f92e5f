#!/usr/bin/env bash
# The panel text of saved figures reads back by OCR for every quantity of every mode: no
# stroke of the 12-pixel text may be lost. Usage: panel_text.sh <path-to-kestrelbay>
set -u
for tool in tesseract convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done
probe="$(dirname "$1")/kit_window_probe"
[ -x "$probe" ] || { echo "FAIL: helper $probe not built"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timeout 120 "$probe" panels "$work" >"$work/list" || { echo "FAIL: figures not written"; exit 1; }

# Text of one panel rectangle (surface pixels), upscaled the way OCR likes it.
read_text() {  # file x y w h
    convert "$1" -crop "$4x$5+$2+$3" +repage -resize 600% -negate -bordercolor white \
        -border 40 "$work/crop.png" &&
        timeout 30 tesseract "$work/crop.png" - --psm 7 2>/dev/null | head -n 1
}
# OCR takes the 12-pixel caret for other raised marks or a blank, and O for 0; those are
# limits of the reader, not lost strokes, so they are compared without them.
normal() { sed -e 's/[“”"*^ ]//g' -e 's/O/0/g' <<<"$1"; }

fails=0 checked=0
# The panel sits under a 256 x 64 field in a 516-pixel window: upper row at y 68, lower at 82.
while read -r file label; do
    checked=$((checked + 1))
    want=("$label" "7 steps" "eps:3.2e-05" "Kestrelbay ver 4.0")
    got=("$(read_text "$file" 218 66 100 15)" "$(read_text "$file" 318 66 77 15)"
         "$(read_text "$file" 397 66 75 15)" "$(read_text "$file" 397 80 119 16)")
    for k in 0 1 2 3; do
        if [ "$(normal "${got[k]}")" != "$(normal "${want[k]}")" ]; then
            echo "FAIL: $(basename "$file"): read \"${got[k]}\", want \"${want[k]}\""
            fails=$((fails + 1))
        fi
    done
done < <(awk '!seen[$2]++' "$work/list")  # each label once
[ "$checked" -ge 17 ] || { echo "FAIL: only $checked labels"; exit 1; }
[ "$fails" -eq 0 ] || exit 1
echo "panel text of $checked quantity labels read back"
