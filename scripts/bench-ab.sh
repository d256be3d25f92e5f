#!/usr/bin/env bash
# Compares the pressure solve of two revisions, their solves taking turns in one process
# (bench/ab/main.cpp says why). A revision is anything git names, or "work" for the working
# tree; of each, the solver and the thread kit are built, as a Release build builds them.
#   scripts/bench-ab.sh REV_A REV_B [NX NY REPS [open|closed]]   (default 512 256 100 open)
set -euo pipefail

usage() { echo "usage: scripts/bench-ab.sh REV_A REV_B [NX NY REPS [open|closed]]" >&2; exit 2; }
[ $# -eq 2 ] || [ $# -eq 5 ] || [ $# -eq 6 ] || usage
for rev in "$1" "$2"; do
    case $rev in -*|"") echo "bench-ab: '$rev' is not a revision" >&2; exit 2 ;; esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
# The solve's own files at a revision: one file, or the folder it was split into.
solve_files() {
    if [ "$1" = work ]; then
        (cd "$root" && ls solver/multigrid.cpp solver/mg/*.cpp solver/mg/*.hpp 2>/dev/null)
    else
        git -C "$root" ls-tree -r --name-only "$1" -- solver/multigrid.cpp solver/mg
    fi
}
# the thread pool's limits, where a revision has them
optional=(core/thread_limits.cpp core/thread_limits.hpp)
flags=(-O2 -Wall -Wextra -ffp-contract=off -fvect-cost-model=dynamic -Wno-psabi -fopenmp -pthread
       -std=c++20)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for v in a b; do
    if [ $v = a ]; then rev=$1; else rev=$2; fi
    src=$out/$v
    mkdir -p "$src/solver/mg" "$src/core"
    mapfile -t own < <(solve_files "$rev")
    files=(solver/multigrid.hpp core/parallel.cpp core/parallel.hpp "${own[@]}")
    for f in "${files[@]}"; do
        if [ "$rev" = work ]; then
            cp "$root/$f" "$src/$f"
        elif ! git -C "$root" show "$rev:$f" > "$src/$f" 2>/dev/null; then
            echo "bench-ab: no $f at revision '$rev'" >&2
            exit 2
        fi
    done
    for f in "${optional[@]}"; do
        if [ "$rev" = work ]; then
            [ -e "$root/$f" ] && cp "$root/$f" "$src/$f"
        else
            git -C "$root" show "$rev:$f" > "$src/$f" 2>/dev/null || rm -f "$src/$f"
        fi
    done
    # (its own namespace, so that both revisions link into one program)
    for f in core/parallel.cpp core/thread_limits.cpp "${own[@]}"; do
        case $f in *.cpp) ;; *) continue ;; esac
        [ -e "$src/$f" ] || continue
        g++ "${flags[@]}" -Dkb=kb_ab_$v -I"$src" -c "$src/$f" -o "$src/$(echo "${f%.cpp}" | tr / _).o"
    done
    g++ "${flags[@]}" -Dkb=kb_ab_$v -DAB_ENTRY=ab_solve_$v -I"$src" -I"$root" \
        -c "$root/bench/ab/solve.cpp" -o "$src/solve.o"
done
g++ "${flags[@]}" "$root/bench/ab/main.cpp" "$out"/a/*.o "$out"/b/*.o -o "$out/bench-ab"
echo "A: $1   B: $2"
"$out/bench-ab" "${@:3}"
