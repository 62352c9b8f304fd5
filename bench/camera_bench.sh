#!/usr/bin/env bash
# The camera's processor time per frame beside GStreamer's own PipeWire camera of the same format
# and size, in the same run: orvcap camera consumed by `pipewiresrc ! fakesink`, against
# `videotestsrc ! pipewiresink` consumed the same way; each producer's user and system time over
# the frames the consumer took, and the ratio. Then the camera's processor time over 10 s while no
# consumer runs. Runs in a session of its own (a session bus, PipeWire and WirePlumber in a
# private runtime folder). Usage: bench/camera_bench.sh BUILD_DIR [FRAMES] [WIDTHxHEIGHT] [FORMAT]
set -euo pipefail
build=${1:?the build folder}
frames=${2:-300}
size=${3:-640x480}
format=${4:-YUY2}
width=${size%x*} height=${size#*x}
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME"
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
until [ -S "$XDG_RUNTIME_DIR/bus" ]; do sleep 0.01; done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
pipewire >"$work/pipewire.log" 2>&1 &
pids+=($!)
until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do sleep 0.01; done
wireplumber >"$work/wireplumber.log" 2>&1 &
pids+=($!)
until pw-cli ls Client 2>/dev/null | grep -q WirePlumber; do sleep 0.05; done

# The user and system time of a process so far, in clock ticks.
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# Waits until the node named is in the graph.
wait_for_node() { until pw-cli ls Node 2>/dev/null | grep -q "node.name = \"$1\""; do sleep 0.05; done; }
# Ticks the producer $1 takes while a consumer takes the frames of node $2.
producer_ticks() {
  local before after
  before=$(ticks "$1")
  gst-launch-1.0 -q pipewiresrc target-object="$2" num-buffers="$frames" ! \
    "video/x-raw,format=$format,width=$width,height=$height,framerate=30/1" ! fakesink
  after=$(ticks "$1")
  echo $((after - before))
}

tool="$build/bin/orvcap"
"$tool" --registry "$work/r.reg" setup >/dev/null
"$tool" --registry "$work/r.reg" camera >"$work/camera.log" 2>&1 &
camera=$!
pids+=("$camera")
wait_for_node orvcap-composite
gst-launch-1.0 -q videotestsrc is-live=true ! "video/x-raw,format=$format,width=$width,height=$height,framerate=30/1" ! \
  pipewiresink mode=provide stream-properties="props,media.class=Video/Source,node.name=bench-testsrc" \
  >"$work/testsrc.log" 2>&1 &
testsrc=$!
pids+=("$testsrc")
wait_for_node bench-testsrc

camera_ticks=$(producer_ticks "$camera" orvcap-composite)
testsrc_ticks=$(producer_ticks "$testsrc" bench-testsrc)
hz=$(getconf CLK_TCK)
awk -v f="$frames" -v c="$camera_ticks" -v t="$testsrc_ticks" -v hz="$hz" -v fmt="$format" -v s="$size" 'BEGIN {
  cm = c * 1000 / hz / f; tm = t * 1000 / hz / f;
  printf "%s %s, %d frames: orvcap camera %.3f ms/frame   videotestsrc ! pipewiresink %.3f ms/frame   ratio %s\n",
    fmt, s, f, cm, tm, (t > 0 ? sprintf("%.2f", cm / tm) : "(the baseline took no measurable time)")
}'

before=$(ticks "$camera")
sleep 10
after=$(ticks "$camera")
awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "orvcap camera with no consumer: %.3f s of processor time over 10 s\n", t / hz }'
