# Shared by the real-window tests (sourced inside their X session): start the program and
# find its window, stop it, press keys for a time, take screenshots and read text by OCR.
# Expects $bin, $probe and $work; sets $pid and $wid.
# A real window on the session's display, under a window manager as on a desktop.
with_window_manager() {
    unset SDL_VIDEODRIVER
    openbox >/dev/null 2>&1 &
    sleep 1
}
fail() {
    echo "FAIL: $*"
    tail -n 20 "$work/err" 2>/dev/null
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}
start() {  # dir title args...
    local dir=$1 title=$2 try
    shift 2
    wid=
    # Up to 30 s (the sanitizer build on a busy machine can take over ten to open it), and
    # one more start after that: once in a CI run a window did not show in 30 s, with
    # nothing on stderr, and six runs since, loaded or not, did not do it again. What was
    # seen is printed, and a second miss fails.
    for try in 1 2; do
        (cd "$dir" && exec "$bin" "$@") >"$work/out" 2>"$work/err" &
        pid=$!
        for _ in $(seq 300); do
            wid=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1)
            [ -n "$wid" ] && break
            kill -0 "$pid" 2>/dev/null || fail "the program ended before its window \"$title\" opened"
            sleep 0.1
        done
        [ -n "$wid" ] && break
        echo "no window \"$title\" after 30 s (start $try): program state" \
            "$(ps -o stat=,wchan= -p "$pid"), windows:" \
            "$(xdotool search --name . getwindowname %@ 2>/dev/null | tr "\n" "|")"
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        pid=
    done
    [ -n "$wid" ] || fail "no window \"$title\""
    sleep 0.5
    xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowactivate --sync "$wid"
}
stop() {
    "$probe" close "$wid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
press() {  # key milliseconds
    xdotool keydown "$1"
    sleep "$(printf "0.%03d" "$2")"
    xdotool keyup "$1"
}
shot() { import -window "$wid" "$work/shot.png" || fail "screenshot failed"; }
read_text() {  # x y w h psm: OCR of a rectangle of the last screenshot
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -resize 600% -negate \
        -bordercolor white -border 40 "$work/crop.png" &&
        timeout 30 tesseract "$work/crop.png" - --psm "$5" 2>/dev/null | head -n 1
}
