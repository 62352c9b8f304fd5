#!/usr/bin/env bash
# The processor time orvcapsrc takes per 640x480 frame (orvcapsrc fast=true ! fakesink) beside the
# tool's own --fast capture of the same frames to a null output, in the same run: both take the
# same path through the driver, so the ratio is what the element adds to each frame (its buffers,
# the frame turned top-down into them, the pipeline). Each side runs in alternating rounds and
# reports its least time. Usage: bench/gst_cpu_bench.sh BUILD_DIR [FRAMES] [ROUNDS]
set -euo pipefail
build=${1:?the build folder}
frames=${2:-20000}
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool="$build/bin/orvcap"
"$tool" --registry "$work/r.reg" setup >/dev/null
export GST_PLUGIN_PATH="$build/gstreamer-1.0" GST_REGISTRY="$work/gst.bin"
# GStreamer's registry scanned once, before anything is measured.
gst-inspect-1.0 orvcapsrc >/dev/null

# Processor time (user and system, in milliseconds) of one run of the command given.
cpu_millis_of() {
  local TIMEFORMAT='%3U %3S' times
  times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  awk -v t="$times" 'BEGIN { split(t, p, " "); printf "%d\n", (p[1] + p[2]) * 1000 }'
}

best_gst="" best_tool=""
for ((r = 0; r < rounds; r++)); do
  g=$(cpu_millis_of gst-launch-1.0 -q orvcapsrc num-buffers="$frames" fast=true registry="$work/r.reg" ! \
    video/x-raw,format=RGB15,width=640,height=480 ! fakesink)
  t=$(cpu_millis_of "$tool" --registry "$work/r.reg" capture -o /dev/null --size 640x480 --frames "$frames" --fast)
  if [ -z "$best_gst" ] || [ "$g" -lt "$best_gst" ]; then best_gst=$g; fi
  if [ -z "$best_tool" ] || [ "$t" -lt "$best_tool" ]; then best_tool=$t; fi
done
awk -v f="$frames" -v g="$best_gst" -v t="$best_tool" 'BEGIN {
  printf "640x480, %d frames: orvcapsrc fast=true ! fakesink %.1f us/frame   orvcap capture --fast -o /dev/null %.1f us/frame   ratio %.2f\n", f, g * 1000 / f, t * 1000 / f, g / t
}'
