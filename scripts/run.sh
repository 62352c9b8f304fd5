#!/usr/bin/env bash
# The main job from a fresh Debian machine: installs what it needs, builds, installs the driver's
# registry key for the emulated board, and captures a few seconds of video from the board.
# The file lands in ./capture.avi, or where the first argument says.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
output=${1:-capture.avi}
./build/bin/orvcap setup
./build/bin/orvcap capture -o "$output" --seconds 3 --rate 15
echo "the capture is in $(realpath "$output")"
