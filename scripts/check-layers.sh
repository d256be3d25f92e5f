#!/usr/bin/env bash
# Fails when a product folder includes from a folder above its layer, or from another folder
# of its own layer (solver/ and casefiles/ stay independent), or when the solver library
# reaches the window kit: core/, solver/ and compressible/ include nothing of platform/ or
# resources/, casefiles/ only the file and image readers. Usage: check-layers.sh [TOP]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
declare -A layer=([platform]=0 [resources]=0 [core]=1 [solver]=2 [casefiles]=2
                  [compressible]=3 [view]=4 [app]=5)
# Folders of one layer that may include each other (the kit draws the program's own pictures).
allowed="platform>resources"
# Kit headers each solver-library folder may include; view/ and app/ may include any.
declare -A kit_ok=([core]="" [solver]="" [compressible]=""
                   [casefiles]="platform/files.hpp platform/images.hpp")
bad=0
cd "$top"
for dir in "${!layer[@]}"; do
    for file in "$dir"/*.cpp "$dir"/*.hpp "$dir"/*/*.cpp "$dir"/*/*.hpp; do
        [ -e "$file" ] || continue
        while read -r inc; do
            to=${inc%%/*}
            if [ -n "${kit_ok[$dir]+x}" ] && { [ "$to" = platform ] || [ "$to" = resources ]; } &&
               [[ " ${kit_ok[$dir]} " != *" $inc "* ]]; then
                echo "$file includes $inc (the window kit, below view/)"
                bad=1
                continue
            fi
            [ "$to" = "$inc" ] || [ "$to" = "$dir" ] || [ -z "${layer[$to]+x}" ] && continue
            if [ "${layer[$to]}" -gt "${layer[$dir]}" ] ||
               { [ "${layer[$to]}" -eq "${layer[$dir]}" ] && [ "$dir>$to" != "$allowed" ]; }; then
                echo "$file includes $inc (layer ${layer[$to]} from layer ${layer[$dir]})"
                bad=1
            fi
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done
done
[ $bad -eq 0 ] && echo "layers: no upward or sideways include, no window kit below view/"
exit $bad
