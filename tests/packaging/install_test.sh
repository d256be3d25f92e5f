#!/usr/bin/env bash
# Installs the build into an empty DESTDIR and checks what a user gets: the files in their
# places, the installed program finding its examples, the manual page, bash completion,
# the desktop entry; then the .deb and what lintian says of it.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d /tmp/kb_install_XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$tmp/root/usr"
for f in bin/kestrelbay bin/kestrelbay-sweep \
         share/man/man1/kestrelbay.1.gz share/man/man1/kestrelbay-sweep.1.gz \
         share/bash-completion/completions/kestrelbay share/zsh/vendor-completions/_kestrelbay \
         share/applications/kestrelbay.desktop share/metainfo/org.kestrelbay.Kestrelbay.metainfo.xml \
         share/icons/hicolor/32x32/apps/kestrelbay.png share/icons/hicolor/256x256/apps/kestrelbay.png \
         share/icons/hicolor/scalable/apps/kestrelbay.svg \
         share/doc/kestrelbay/README.md share/doc/kestrelbay/case-reference.md \
         share/doc/kestrelbay/copyright share/doc/kestrelbay/changelog.gz \
         share/kestrelbay/examples/channel/grid.txt share/kestrelbay/examples/channel/bc.bmp \
         share/kestrelbay/python/kestrel_dump.py; do
    [ -s "$usr/$f" ] || fail "$f is not installed"
done
[ -x "$usr/bin/kestrelbay" ] || fail "the program is not executable"
grep -q "PNG image data, 256 x 256" <<<"$(file "$usr/share/icons/hicolor/256x256/apps/kestrelbay.png")" ||
    fail "the 256 pixel icon is not a 256 x 256 PNG"

# The installed program finds the installed examples, wherever the tree was put.
bin="$usr/bin/kestrelbay"
[ "$("$bin" new --list | wc -l)" -ge 10 ] || fail "new --list: $("$bin" new --list 2>&1)"
(cd "$tmp" && "$bin" new cavity-re100 mycase >/dev/null) || fail "new cavity-re100 mycase"
cmp -s "$tmp/mycase/bc.bmp" "$usr/share/kestrelbay/examples/cavity-re100/bc.bmp" ||
    fail "mycase/bc.bmp is not the example's"
"$bin" -C "$tmp/mycase" --check >/dev/null || fail "the new case does not pass --check"

# The manual page is the --help text, subcommands included.
page=$(MANWIDTH=100 man -l "$usr/share/man/man1/kestrelbay.1.gz" 2>/dev/null | col -b)
for part in "kestrelbay new [TEMPLATE] DIR" "--headless" "export-vtk" "EXAMPLES" "Exit status"; do
    grep -qF -- "$part" <<<"$page" || fail "the manual page lacks '$part'"
done

# bash completion: subcommands, options, and the example names the program lists.
complete_words() {  # words... ; the last is the one being completed
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
             _kestrelbay; printf "%s\n" "${COMPREPLY[@]}"' _ \
        "$usr/share/bash-completion/completions/kestrelbay" "$@"
}
[ "$(complete_words kestrelbay ren)" = render ] || fail "ren<TAB>: $(complete_words kestrelbay ren)"
[ "$(complete_words kestrelbay --hea)" = --headless ] || fail "--hea<TAB>"
# (captured first: under pipefail an early grep -q can fail the pipe through SIGPIPE)
words=$(complete_words "$bin" new cav)
grep -qx cavity-re100 <<<"$words" || fail "new cav<TAB>: $words"
[ "$(complete_words kestrelbay help exp)" = export-vtk ] || fail "help exp<TAB>"
completion=$(bash -c "source '$usr/share/bash-completion/completions/kestrelbay'; complete -p kestrelbay")
grep -q _kestrelbay <<<"$completion" || fail "complete -p kestrelbay"
if command -v zsh >/dev/null; then zsh -n "$usr/share/zsh/vendor-completions/_kestrelbay" || fail "zsh completion"; fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$usr/share/applications/kestrelbay.desktop" || fail "desktop entry"
fi

# The Debian package: builds, declares its libraries, and lintian finds no error.
(cd "$build" && cpack -G DEB -B "$tmp/deb" >/dev/null) || fail "cpack"
deb=$(ls "$tmp"/deb/kestrelbay_*.deb)
grep -q libsdl2-2.0-0 <<<"$(dpkg-deb -f "$deb" Depends)" || fail "Depends: $(dpkg-deb -f "$deb" Depends)"
if command -v lintian >/dev/null; then
    out=$(lintian "$deb" 2>&1 | grep -v "running with root privileges" || true)
    if grep -q "^E:" <<<"$out"; then fail "lintian: $out"; fi
    [ -z "$out" ] || echo "lintian: $out"
else
    echo "lintian is not installed: the package is not checked"
fi
echo "installed tree, manual page, completion and package all as expected"
