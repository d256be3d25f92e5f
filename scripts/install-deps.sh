#!/usr/bin/env bash
# Installs the Debian packages a task needs, skipping those present.
# Usage: scripts/install-deps.sh [demo|package|all]
#   demo     the compiler, CMake and what the program links and reads at run time
#   package  demo + what `make install` and `make package` use (manual page, .deb)
#   all      package + the test, benchmark, fuzzing and validation tools (the default)
set -euo pipefail

demo=(g++ cmake ninja-build pkg-config make
      libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
      libpng-dev nlohmann-json3-dev zlib1g-dev)
package=(help2man dpkg-dev git)
tests=(python3 libx11-dev
       libgtest-dev libbenchmark-dev
       python3-numpy python3-vtk9 python3-jsonschema python3-hypothesis ffmpeg
       xvfb xauth xdotool openbox imagemagick tesseract-ocr tesseract-ocr-eng
       parallel clang libclang-rt-14-dev
       pybind11-dev python3-dev python3-mesonpy python3-venv python3-pip
       python3-nbclient python3-nbformat python3-ipykernel
       lintian bash-completion zsh file man-db bsdextrautils)

case "${1:-all}" in
    demo) packages=("${demo[@]}") ;;
    package) packages=("${demo[@]}" "${package[@]}") ;;
    all) packages=("${demo[@]}" "${package[@]}" "${tests[@]}") ;;
    *) echo "usage: scripts/install-deps.sh [demo|package|all]" >&2; exit 64 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "error: need root or sudo to install ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
