#!/usr/bin/env bash
# A default run against --threads 1 on a machine whose every core another process keeps busy:
# the bow example and a sealed 512 x 256 channel, headless, without figures or dumps. Starts
# one busy loop per core for its duration (NO_LOAD=1 leaves them out).
#   bench/busy-check.sh [path-to-kestrelbay] [bow steps] [channel steps]
set -euo pipefail
bin=$(realpath "${1:-build/release/kestrelbay}")
bow_steps=${2:-800}
channel_steps=${3:-40}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
loops=()
cleanup() {
    for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

make_case() {  # name example steps [sed edits...]
    local dir=$work/$1 example=$2 steps=$3
    shift 3
    mkdir -p "$dir"
    cp "$src/examples/$example"/* "$dir/"
    sed -e "s/^nstart .*/nstart     0/" -e "s/^nend .*/nend       $steps/" \
        -e "s/^nfig .*/nfig       0/" -e "s/^ndump .*/ndump      0/" "$@" \
        "$src/examples/$example/grid.txt" >"$dir/grid.txt"
}
make_case bow bow "$bow_steps"
make_case channel channel "$channel_steps" -e "s/^nx .*/nx         512/" -e "s/^ny .*/ny         256/"

if [ -z "${NO_LOAD:-}" ]; then
    for _ in $(seq "$(nproc)"); do
        (while :; do :; done) &
        loops+=($!)
    done
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, busy loops: ${#loops[@]}"

timed() {  # dir args... -> seconds
    local dir=$1 t0 t1
    shift
    t0=$(date +%s.%N)
    (cd "$dir" && "$bin" --headless --case run "$@" >/dev/null 2>"$dir/err") ||
        { echo "run failed in $dir:" >&2; tail -n 5 "$dir/err" >&2; exit 1; }
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
for c in bow channel; do
    rm -rf "$work/$c/run"
    one=$(timed "$work/$c" --threads 1)
    rm -rf "$work/$c/run"
    def=$(timed "$work/$c")
    note=$(grep -o "other programs keep the cores busy.*" "$work/$c/err" | head -n 1 || true)
    printf '%-8s --threads 1: %6.2f s   default: %6.2f s   default / one: %.2f\n' \
        "$c" "$one" "$def" "$(echo "$def / $one" | bc -l)"
    [ -n "$note" ] && echo "         $note"
done
