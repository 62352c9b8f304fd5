#!/usr/bin/env bash
# Builds with optimisation and runs the benchmarks, each beside its baseline in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target board_bench engine_bench file_source_bench registry_bench placeholder_bench \
  trace_bench pacer_bench startup_bench
echo "== the board's capture path beside ffmpeg"
./build/bin/board_bench "$@"
echo "== the board's engine at each size up to the largest frame, beside memcpy of the frame's bytes"
./build/bin/engine_bench
echo "== a video file as the board's signal beside ffmpeg decoding it"
./build/bin/file_source_bench
echo "== registry stores of a thousand and a million values"
./build/bin/registry_bench
echo "== a placeholder frame beside memset"
./build/bin/placeholder_bench
echo "== the call trace, off and into a file"
./build/bin/trace_bench
echo "== the companion's pacer beside a bare condition-variable wait, in real time"
./build/bin/pacer_bench
echo "== the tool's start-up (info, one-frame snapshots and captures) beside an empty C++ program"
./build/bin/startup_bench
echo "== the tool's capture into an AVI file on disk beside dd writing as many bytes, in processor time"
cmake --build build -j "$(nproc)" --target orvcap
bash bench/writer_bench.sh build
echo "== a video file through the card beside ffmpeg decoding, scaling and converting it, and in real time"
bash bench/file_capture_bench.sh build
echo "== the GStreamer source beside the tool's own capture, both on the virtual clock"
cmake --build build -j "$(nproc)" --target gstorvcap orvcap
bash bench/gst_bench.sh build
echo "== the GStreamer source's processor time per 640x480 frame beside the tool's own capture"
bash bench/gst_cpu_bench.sh build
echo "== the camera beside videotestsrc ! pipewiresink, in the producers' processor time per frame"
cmake --build build -j "$(nproc)" --target orvcap orvcap_camera_module
bash bench/camera_bench.sh build
