# The start of a real-window test, sourced with the program's path and the tools it needs:
#   . window_setup.bash <path-to-kestrelbay> tool...
# Skips (status 77) when a tool is missing; sets bin, probe, src, lib (the in-session
# helpers) and work (removed at the end unless KEEP is set); defines channel_case.
for tool in "${@:2}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: real-window test skipped"
        exit 77
    fi
done
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
probe="$(dirname "$bin")/kit_window_probe"
[ -x "$probe" ] || { echo "FAIL: helper $probe not built"; exit 1; }
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
lib="$src/tests/window/window_lib.bash"
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
# Under the leak checker: the system D-Bus library that SDL's X11 video opens keeps a
# buffer for the whole process.
printf 'leak:libdbus-1.so\nleak:libubsan.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export bin probe work lib

# A case folder from the channel example: 64 x 32 cells at scale 4, no figures or dumps,
# running on; further sed expressions replace more lines.
channel_case() {  # dir [sed expressions...]
    local dir=$1
    shift
    mkdir -p "$dir"
    cp "$src/examples/channel/bc.bmp" "$dir/"
    sed -e "s/^nx .*/nx         64/" -e "s/^ny .*/ny         32/" -e "s/^scale .*/scale      4/" \
        -e "s/^nfig .*/nfig       0/" -e "s/^ndump .*/ndump      0/" -e "s/^nend .*/nend       100000/" \
        "$@" "$src/examples/channel/grid.txt" >"$dir/grid.txt"
}
