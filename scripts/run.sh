#!/usr/bin/env bash
# The main job from a fresh Debian machine: installs what it needs, builds, installs the driver's
# registry key for the emulated board, and captures a few seconds of video from the board.
# The file lands in ./capture.avi, or where the first argument says.
set -euo pipefail
output=$(realpath -m "${1:-capture.avi}")
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The tool alone, which brings the driver module, its companion, the platform library and the
# modules the tool loads; the tests and benchmarks are scripts/test.sh's and scripts/bench.sh's.
cmake --build build -j "$(nproc)" --target orvcap
./build/bin/orvcap setup
# The driver keeps the source and format options as its settings, so a verb run before (say
# snapshot --mode 17) would change this capture; naming them all captures the same every time.
./build/bin/orvcap capture -o "$output" --seconds 3 --rate 15 \
  --input composite --standard auto --brightness 127 --contrast 108 --color 127 --mode 4
echo "the capture is in $output"
