#!/usr/bin/env bash
# The main job from a fresh Debian machine: installs what it needs, builds, and runs the tool.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
./build/bin/orvcap info
