#!/usr/bin/env bash
# Runs the channel example: in a window when a display is available, else headless.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/release/kestrelbay"
run="$top/out/demo"
mkdir -p "$run"
cp "$top/examples/channel/grid.txt" "$top/examples/channel/bc.bmp" "$run/"
cd "$run"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${KB_DEMO_HEADLESS:-}" ]; then
    echo "Opening the window; the channel case starts at once (Escape pauses, Q closes)."
    exec "$bin" --case channel
fi
echo "No display: running the channel case headless."
"$bin" --headless --case channel
echo "Figures: $run/channel/figs   Dumps: $run/channel/dump"
