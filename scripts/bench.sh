#!/usr/bin/env bash
# Builds with optimisation and runs the benchmarks, each beside its baseline in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target board_bench file_source_bench
./build/bin/board_bench "$@"
./build/bin/file_source_bench
