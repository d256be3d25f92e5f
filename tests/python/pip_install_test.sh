#!/usr/bin/env bash
# `pip install .` from a clean copy of the tracked tree into a venv that sees Debian's
# packages, offline; then the module's tests run against the installed package.
# Usage: pip_install_test.sh SOURCE_DIR PROGRAM
set -euo pipefail
src=$1 program=$2
command -v git >/dev/null && [ -x /usr/bin/python3 ] || exit 77
/usr/bin/python3 -c "import mesonpy" 2>/dev/null || { echo "python3-mesonpy missing"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/src"
# What a fresh clone holds: the tracked files (as they stand in the tree) and nothing built.
git -C "$src" ls-files -z --cached --others --exclude-standard |
    (cd "$src" && xargs -0 cp --parents -t "$tmp/src" 2>/dev/null) || true
/usr/bin/python3 -m venv --system-site-packages "$tmp/venv"
(cd "$tmp" && "$tmp/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index ./src)
cd "$tmp"
"$tmp/venv/bin/python" -c "import kestrelbay, sys; assert kestrelbay.__file__.startswith('$tmp/venv'), kestrelbay.__file__"
for t in module project; do
    KB_BINARY=$program KB_SOURCE_DIR=$src "$tmp/venv/bin/python" "$src/tests/python/test_$t.py"
done
