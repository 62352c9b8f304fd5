#!/usr/bin/env bash
# The README's main job as a user runs it: scripts/run.sh in a clone of this checkout (git clone
# --shared, so its committed state) with a build folder of its own. Checks that the capture holds
# the three seconds at 15 frames per second and that the build made the tool and its modules but
# none of the tests, benchmarks or the GStreamer plugin. The registry store is the clone's own.
# Run by scripts/test.sh after the install test.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "run test: $*" >&2
  exit 1
}

git clone -q --shared . "$work/src"
ORVCAP_REGISTRY=$work/registry.reg bash "$work/src/scripts/run.sh" "$work/capture.avi"

frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of default=nokey=1:noprint_wrappers=1 "$work/capture.avi")
[ "$frames" = 45 ] || fail "the capture holds $frames frames, not 45"

build=$work/src/build
for made in bin/orvcap bin/orvcap.drv bin/orvcap32.dll bin/libwin16.so bin/orvcap_media_writers.so; do
  [ -f "$build/$made" ] || fail "the build has no $made"
done
extra=$(cd "$build" && find . -path ./CMakeFiles -prune -o -type f \( -name 'test_*' -o -name '*_bench' \
  -o -name 'libgstorvcap.so' \) -perm -u+x -print | sort)
[ -z "$extra" ] || fail "the main job built what it does not run: $(echo $extra)"
echo "run test: the main job captured $frames frames and built the tool alone"
