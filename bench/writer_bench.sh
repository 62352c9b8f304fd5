#!/usr/bin/env bash
# The processor time (user + system) of orvcap capture --fast writing raw frames into an AVI file
# on disk beside dd writing the same number of bytes to the same disk, in the same run: the ratio
# shows what the whole capture (the board's frames, the driver, the writer) adds to writing the
# bytes. Both files are flushed to the disk before their commands end (the tool's commit does,
# dd with conv=fsync). Each side runs in alternating rounds and reports its best.
# Usage: bench/writer_bench.sh BUILD_DIR [FRAMES] [ROUNDS] [FOLDER]
set -euo pipefail
build=${1:?the build folder}
frames=${2:-900}
rounds=${3:-5}
work=$(mktemp -d "${4:-${TMPDIR:-/tmp}}/orvcap-writer-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tool="$build/bin/orvcap"
size=640x480
frame_bytes=$((640 * 480 * 2))
"$tool" --registry "$work/r.reg" setup >/dev/null

# The processor seconds (user + system) of one run of the command given, in milliseconds.
cpu_millis_of() {
  local TIMEFORMAT='%3U %3S' times
  times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  awk -v t="$times" 'BEGIN { split(t, p, " "); printf "%d\n", (p[1] + p[2]) * 1000 }'
}

best_tool="" best_dd="" bytes=0
for ((r = 0; r < rounds; r++)); do
  rm -f "$work/capture.avi" "$work/dd.bin"
  t=$(cpu_millis_of "$tool" --registry "$work/r.reg" capture --fast --frames "$frames" --size "$size" \
    -o "$work/capture.avi")
  bytes=$(stat -c %s "$work/capture.avi")
  d=$(cpu_millis_of dd if=/dev/zero of="$work/dd.bin" bs="$frame_bytes" count="$bytes" iflag=count_bytes conv=fsync)
  if [ -z "$best_tool" ] || [ "$t" -lt "$best_tool" ]; then best_tool=$t; fi
  if [ -z "$best_dd" ] || [ "$d" -lt "$best_dd" ]; then best_dd=$d; fi
done
awk -v f="$frames" -v b="$bytes" -v t="$best_tool" -v d="$best_dd" 'BEGIN {
  if (d < 1) d = 1;
  printf "orvcap capture --fast --size 640x480, %d frames to AVI: %d ms of processor time   dd of the same %.0f MB: %d ms   ratio %.2f\n", f, t, b / 1048576, d, t / d
}'
