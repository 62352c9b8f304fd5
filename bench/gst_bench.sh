#!/usr/bin/env bash
# Frames per second through the GStreamer source (orvcapsrc fast=true ! fakesink) beside the
# tool's own --fast capture of the same frames to a null output, in the same run: both take the
# same path through the driver; the ratio shows what the element adds. Each side runs in
# alternating rounds and reports its best. Usage: bench/gst_bench.sh BUILD_DIR [FRAMES] [ROUNDS]
set -euo pipefail
build=${1:?the build folder}
frames=${2:-900}
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool="$build/bin/orvcap"
"$tool" --registry "$work/r.reg" setup >/dev/null

# Seconds of one run of the command given.
seconds_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(( end - start ))"
}

best_gst="" best_tool=""
for ((r = 0; r < rounds; r++)); do
  g=$(seconds_of env GST_PLUGIN_PATH="$build/gstreamer-1.0" GST_REGISTRY="$work/gst.bin" gst-launch-1.0 -q \
    orvcapsrc num-buffers="$frames" fast=true registry="$work/r.reg" ! fakesink)
  t=$(seconds_of "$tool" --registry "$work/r.reg" capture -o /dev/null --frames "$frames" --fast)
  if [ -z "$best_gst" ] || [ "$g" -lt "$best_gst" ]; then best_gst=$g; fi
  if [ -z "$best_tool" ] || [ "$t" -lt "$best_tool" ]; then best_tool=$t; fi
done
awk -v f="$frames" -v g="$best_gst" -v t="$best_tool" 'BEGIN {
  gf = f / (g / 1e9); tf = f / (t / 1e9);
  printf "orvcapsrc fast=true ! fakesink: %.0f frames/s   orvcap capture --fast -o /dev/null: %.0f frames/s   ratio %.2f\n", gf, tf, gf / tf
}'
