#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the demo and the sweep script need,
# skipping those present.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config make python3
          libsdl2-dev libsdl2-ttf-dev libx11-dev fonts-dejavu-core
          libpng-dev nlohmann-json3-dev zlib1g-dev
          libgtest-dev libbenchmark-dev
          python3-numpy python3-vtk9 python3-jsonschema ffmpeg
          xvfb xauth xdotool imagemagick tesseract-ocr tesseract-ocr-eng
          parallel clang libclang-rt-14-dev)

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
