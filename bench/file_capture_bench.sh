#!/usr/bin/env bash
# A video file through the card beside FFmpeg on the same file, in the same run, in processor time
# (user + system) and in wall time:
#   orvcap --source composite=file:CLIP capture --fast --size WxH --rate 30 --frames N -o /dev/null
#   ffmpeg -threads 1 -i CLIP -f null -                                       (decoding alone)
#   ffmpeg -threads 1 -i CLIP -vf scale=640:480 -pix_fmt rgb555le -f null -  (decoding, scaling, RGB555)
# The clip is 10 s of testsrc2 at 640x480 and 30000/1001 frames/s with noise over every pixel of
# every frame, in H.264, made with ffmpeg in a temporary folder. The card's share is what the
# capture costs beyond FFmpeg's decoding alone, FFmpeg's share what its scale and conversion cost
# beyond it: at 640x480 the two shares side by side are the card's whole emulation (the decoder's
# picture, the window, the filter, the engine) beside FFmpeg's own conversion, at 176x144 the
# card's share shows how it follows the capture size.
# Then a 1280x720 clip at 50 frames/s captured in real time on PAL: the fields the source repeated
# for want of a decoded picture (the tool's summary), and the processor time beside ffmpeg decoding
# the same seconds alone on one thread.
# Each side runs in alternating rounds and reports its best.
# Usage: bench/file_capture_bench.sh BUILD_DIR [ROUNDS] [SECONDS]
set -euo pipefail
build=${1:?the build folder}
rounds=${2:-3}
seconds=${3:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvcap-file-capture-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tool="$build/bin/orvcap"
reg="$work/r.reg"
"$tool" --registry "$reg" setup >/dev/null
clip="$work/clip480.mp4" hd="$work/clip720p50.mp4"
frames=290 # of the clip's 300, so that the signal stays to the last frame captured
ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30000/1001 -vf noise=alls=20:allf=t+u -frames:v 300 \
  -c:v libx264 -preset medium -pix_fmt yuv420p "$clip" </dev/null
ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=50 -vf noise=alls=20:allf=t+u -frames:v 500 \
  -c:v libx264 -preset medium -pix_fmt yuv420p "$hd" </dev/null

# The wall and processor milliseconds (user + system) of one run of the command given: "WALL CPU".
millis_of() {
  local TIMEFORMAT='%3R %3U %3S' times
  times=$({ time "$@" >/dev/null 2>&1 </dev/null; } 2>&1)
  awk -v t="$times" 'BEGIN { split(t, p, " "); printf "%d %d\n", p[1] * 1000, (p[2] + p[3]) * 1000 }'
}

# The smaller of two numbers, the first when the second is empty.
least() { if [ -z "$2" ] || [ "$1" -lt "$2" ]; then echo "$1"; else echo "$2"; fi; }

declare -A wall cpu
keep() { # NAME "WALL CPU"
  local w c
  read -r w c <<<"$2"
  wall[$1]=$(least "$w" "${wall[$1]:-}")
  cpu[$1]=$(least "$c" "${cpu[$1]:-}")
}
for ((r = 0; r < rounds; r++)); do
  keep decode "$(millis_of ffmpeg -v error -threads 1 -i "$clip" -frames:v "$frames" -f null -)"
  keep convert "$(millis_of ffmpeg -v error -threads 1 -i "$clip" -frames:v "$frames" -vf scale=640:480 \
    -pix_fmt rgb555le -f null -)"
  for size in 640x480 176x144; do
    keep "card$size" "$(millis_of "$tool" --registry "$reg" --source "composite=file:$clip" capture --fast \
      --standard ntsc --size "$size" --rate 30 --frames "$frames" -o /dev/null)"
  done
done
echo "$frames frames of a 640x480 H.264 clip at 30000/1001 changing everywhere every frame, best of $rounds rounds:"
awk -v dw="${wall[decode]}" -v dc="${cpu[decode]}" -v sw="${wall[convert]}" -v sc="${cpu[convert]}" \
  -v aw="${wall[card640x480]}" -v ac="${cpu[card640x480]}" -v bw="${wall[card176x144]}" -v bc="${cpu[card176x144]}" 'BEGIN {
  share = sc - dc; if (share < 1) share = 1;
  printf "  %-58s %6d ms wall %6d ms processor\n", "ffmpeg -threads 1 -i CLIP -f null -", dw, dc
  printf "  %-58s %6d ms wall %6d ms processor\n", "ffmpeg -threads 1 -i CLIP -vf scale=640:480 -pix_fmt rgb555le", sw, sc
  printf "  %-58s %6d ms wall %6d ms processor   %.2f x ffmpeg scale+RGB555 (wall %.2f)   card %d ms beyond decoding, %.2f x ffmpeg scale+RGB555 beyond it\n",
    "orvcap capture --fast --size 640x480 -o /dev/null", aw, ac, ac / sc, aw / sw, ac - dc, (ac - dc) / share
  printf "  %-58s %6d ms wall %6d ms processor   %.2f x ffmpeg scale+RGB555 (wall %.2f)   card %d ms beyond decoding, %.2f x the card at 640x480\n",
    "orvcap capture --fast --size 176x144 -o /dev/null", bw, bc, bc / sc, bw / sw, bc - dc, (bc - dc) / ((ac - dc) < 1 ? 1 : (ac - dc))
}'

# Real time: the 1280x720 clip at 50 frames/s on PAL, each field its own picture.
summary="$work/summary.txt"
rt=$( { TIMEFORMAT='%3R %3U %3S'; time "$tool" --registry "$reg" --source "composite=file:$hd" capture \
  --standard auto --rate 25 --seconds "$seconds" -o /dev/null >"$summary" 2>&1 </dev/null; } 2>&1)
repeated=$(sed -n 's/^file on composite: \([0-9]*\) fields repeated.*/\1/p' "$summary")
base=$(millis_of ffmpeg -v error -threads 1 -i "$hd" -t "$seconds" -f null -)
awk -v t="$rt" -v b="$base" -v s="$seconds" -v r="${repeated:-?}" 'BEGIN {
  split(t, p, " "); split(b, q, " "); c = (p[2] + p[3]) * 1000;
  printf "a 1280x720 H.264 clip at 50 frames/s in real time on PAL, %d s: %s fields repeated, %d ms processor (%.0f ms a second of video)   ffmpeg -threads 1 decoding the same %d s: %d ms   ratio %.2f\n",
    s, r, c, c / s, s, q[2], c / (q[2] < 1 ? 1 : q[2])
}'
