#!/usr/bin/env bash
# The installed tool works without its build: installs the build folder's tree into a temporary
# prefix, moves the build folder out of the way, and captures with the installed tool; then makes
# the Debian package and captures with what it installs (with dpkg under CI, which runs as root;
# unpacked into a folder otherwise), and checks that both hold the man page and the bash
# completion, that their tools load the modules beside them (the camera's among them) and that
# their GStreamer plugins capture (the package's from GStreamer's own plugin folder, where
# GStreamer finds it without GST_PLUGIN_PATH once installed). Run by scripts/test.sh after the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
moved=""
installed=""
cleanup() {
  if [ -n "$installed" ]; then dpkg -r orvcap >/dev/null; fi
  if [ -n "$moved" ]; then mv "$moved" "$build"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Captures 10 frames with the tool at $1 and checks what ffprobe reads of the file.
capture_with() {
  local tool=$1 name=$2
  "$tool" --registry "$work/$name.reg" setup >/dev/null
  "$tool" --registry "$work/$name.reg" capture -o "$work/$name.avi" --frames 10 --fast >/dev/null
  local frames
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=nokey=1:noprint_wrappers=1 "$work/$name.avi")
  if [ "$frames" != 10 ]; then
    echo "install test: $tool wrote $frames frames, not 10" >&2
    exit 1
  fi
  echo "install test: $tool captured 10 frames"
}

# The windowed verbs of the tool at $1 load the desktop module of its tree: without a display they
# get as far as the desktop's own refusal.
check_desktop_module() {
  local tool=$1 name=$2 said
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$tool" --registry "$work/$name.reg" dialog source 2>&1 || true)
  if [[ $said != *"no display to show windows on"* ]]; then
    echo "install test: $tool did not reach its desktop module: $said" >&2
    exit 1
  fi
  echo "install test: $tool loads its desktop module"
}

# The runs of the tool at $1 that need a module of its tree beside the desktop load it: a PNG
# snapshot (the PNG encoder), an FFV1 capture (the media writers) and a video file as the signal
# (the file player).
check_media_modules() {
  local tool=$1 name=$2
  "$tool" --registry "$work/$name.reg" snapshot -o "$work/$name.png" >/dev/null
  if [ "$(head -c 8 "$work/$name.png" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "install test: $tool wrote no PNG file" >&2
    exit 1
  fi
  "$tool" --registry "$work/$name.reg" capture -o "$work/$name-ffv1.mkv" --codec ffv1 --frames 3 --fast >/dev/null
  "$tool" --registry "$work/$name.reg" --source "composite=file:$work/clip.mkv" \
    capture -o "$work/$name-file.avi" --frames 3 --fast >/dev/null
  echo "install test: $tool loads its PNG encoder, media writers and file player modules"
}

# The camera verb of the tool at $1 loads the camera module of its tree: without a PipeWire daemon
# it gets as far as the module's own refusal.
check_camera_module() {
  local tool=$1 name=$2 said
  mkdir -p "$work/$name-run"
  said=$(env -u PIPEWIRE_REMOTE -u PIPEWIRE_RUNTIME_DIR XDG_RUNTIME_DIR="$work/$name-run" "$tool" --registry "$work/$name.reg" camera 2>&1 || true)
  if [[ $said != *"cannot connect to PipeWire"* ]]; then
    echo "install test: $tool did not reach its camera module: $said" >&2
    exit 1
  fi
  echo "install test: $tool loads its camera module"
}

# Captures 5 frames through the GStreamer plugin in the folder $1 (with no folder, the plugin that
# GStreamer finds in its own folders) and checks they came.
capture_with_plugin() {
  local plugins=$1 name=$2
  local run=(env -u GST_PLUGIN_PATH GST_REGISTRY="$work/$name-gst.bin") where="GStreamer's own folders"
  if [ -n "$plugins" ]; then
    run+=(GST_PLUGIN_PATH="$plugins")
    where=$plugins
  fi
  local out
  out=$("${run[@]}" gst-launch-1.0 -v \
    orvcapsrc num-buffers=5 fast=true registry="$work/$name-gst.reg" ! fakesink silent=false 2>&1 | grep -c "chain" || true)
  if [ "$out" != 5 ]; then
    echo "install test: the plugin in $where gave $out buffers, not 5" >&2
    exit 1
  fi
  echo "install test: the plugin in $where captured 5 frames"
}

# The installed package's plugin is the one GStreamer finds without GST_PLUGIN_PATH, at the rank
# that lets autovideosrc take it.
check_system_plugin() {
  local said found
  said=$(env -u GST_PLUGIN_PATH GST_REGISTRY="$work/system-gst.bin" gst-inspect-1.0 orvcapsrc 2>&1 || true)
  # GStreamer may name the folder by another path (/lib for /usr/lib on a merged /usr).
  found=$(sed -n 's/^ *Filename  *//p' <<<"$said")
  if [ -z "$found" ] || [ "$(realpath "$found")" != "$(realpath "$system_plugindir/libgstorvcap.so")" ] ||
    [[ $said != *"marginal"* ]]; then
    echo "install test: GStreamer does not find the package's plugin in $system_plugindir: $said" >&2
    exit 1
  fi
  echo "install test: GStreamer finds the package's plugin in $system_plugindir"
  capture_with_plugin "" system
}

# The man page and the bash completion of an installed tree ($1) for the tool at $2.
check_documents() {
  local tree=$1 tool=$2
  local page=$tree/share/man/man1/orvcap.1
  if ! man -l "$page" 2>/dev/null | grep -q "help board"; then
    echo "install test: no readable man page at $page" >&2
    exit 1
  fi
  local completion=$tree/share/bash-completion/completions/orvcap
  local offered
  offered=$(bash -c 'source "$1"; COMP_WORDS=("$2" cap); COMP_CWORD=1; _orvcap; echo "${COMPREPLY[*]}"' \
    _ "$completion" "$tool")
  if [ "$offered" != capture ]; then
    echo "install test: the completion at $completion offers '$offered' for 'cap', not 'capture'" >&2
    exit 1
  fi
  echo "install test: $tree has the man page and the completion"
}

# The folder Debian's GStreamer searches for plugins.
system_plugindir=$(pkg-config --variable=pluginsdir gstreamer-1.0)
ffmpeg -v error -f lavfi -i testsrc2=s=160x120:r=30000/1001 -frames:v 5 -c:v ffv1 "$work/clip.mkv"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/orvcap_*.deb | head -n 1)
cp "$deb" "$work/"
moved="$work/build-moved"
mv "$build" "$moved"
capture_with "$work/prefix/bin/orvcap" prefix
check_desktop_module "$work/prefix/bin/orvcap" prefix
check_media_modules "$work/prefix/bin/orvcap" prefix
check_camera_module "$work/prefix/bin/orvcap" prefix
capture_with_plugin "$(dirname "$(find "$work/prefix" -name libgstorvcap.so)")" prefix
check_documents "$work/prefix" "$work/prefix/bin/orvcap"

dpkg-deb -x "$work/$(basename "$deb")" "$work/unpacked"
capture_with "$work/unpacked/usr/bin/orvcap" unpacked
check_desktop_module "$work/unpacked/usr/bin/orvcap" unpacked
check_media_modules "$work/unpacked/usr/bin/orvcap" unpacked
# The package holds the plugin in the folder GStreamer searches, its run path reaching the module
# folder from there.
capture_with_plugin "$work/unpacked$system_plugindir" unpacked
check_camera_module "$work/unpacked/usr/bin/orvcap" unpacked
check_documents "$work/unpacked/usr" "$work/unpacked/usr/bin/orvcap"
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$work/$(basename "$deb")" >/dev/null
  installed=yes
  capture_with /usr/bin/orvcap package
  check_system_plugin
  dpkg -r orvcap >/dev/null
  installed=""
fi
echo "install test: passed"
