#!/usr/bin/env bash
# Runs an example case (default: channel): in a window when a display is available,
# else headless. Usage: scripts/run-demo.sh [channel|flame|bow]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/release/kestrelbay"
name="${1:-channel}"
[ -d "$top/examples/$name" ] || { echo "error: no example named $name in examples/" >&2; exit 64; }
run="$top/out/demo"
mkdir -p "$run"
rm -f "$run/ic.bmp" "$run/bg.bmp"
cp "$top/examples/$name/"*.txt "$top/examples/$name/"*.bmp "$run/"
cd "$run"
echo "The program is $bin (make install puts kestrelbay on PATH)."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${KB_DEMO_HEADLESS:-}" ]; then
    echo "Opening the window; the $name case starts at once (Escape opens the menu)."
    exec "$bin" --case "$name"
fi
echo "No display: running the $name case headless."
"$bin" --headless --case "$name"
echo "Figures: $run/$name/figs   Dumps: $run/$name/dump"
