# Installs the Debian packages named in the arguments that are not installed yet. Sourced by the
# set-up scripts; runs apt-get only when something is missing.
install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Packages every build needs: the resource compiler (windres) for the driver's dialogs and version
# resource, SDL2 with its text and image libraries and the dialog font for the desktop,
# GStreamer's core, base and video libraries for the source element's plugin, CLI11 for the
# tool's command line, nlohmann-json for its --json output and the send verb's scripts (and the
# tests that read them), nettle for the send verb's MD5 digests, libpng for its PNG snapshots,
# help2man for its man page and libpipewire for the camera verb's node.
BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev pkg-config libavformat-dev libavcodec-dev
  libavutil-dev libswscale-dev libcli11-dev nlohmann-json3-dev nettle-dev libpng-dev help2man
  binutils-mingw-w64-i686
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libx11-dev fonts-liberation2
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libpipewire-0.3-dev libspa-0.2-dev)
# Outside readers the tests check the output with: ffprobe reads the files the tool writes,
# identify opens the captured BMP files; Xvfb is the X server the dialogs' real windows open on.
# dpkg-dev gives the Debian package made by the install test its dependencies (dpkg-shlibdeps);
# man-db reads the installed man page. GStreamer's tools and plugins run the source element's
# pipelines (videoconvert, pngenc, multifilesink, mp4mux, fakesink; x264enc is in -ugly) and
# gst-device-monitor-1.0 (in -base-apps) lists its devices;
# libgstcheck is in libgstreamer1.0-dev. x264's own program writes the bare H.264 streams with
# pulldown that the file source's timing tests play. The camera verb's tests run a session of their
# own: a session bus (dbus), the PipeWire daemon and its tools (pipewire, pipewire-bin), WirePlumber
# to link consumers to the camera, and GStreamer's PipeWire source as the consumer; the browsers
# (chromium, firefox-esr) reach it through the desktop portal's camera (xdg-desktop-portal, set up
# with gdbus of libglib2.0-bin) from a page python3's http.server serves. strace counts the writes
# a capture makes per frame.
TEST_PACKAGES=(ffmpeg x264 imagemagick xvfb dpkg-dev man-db gstreamer1.0-tools gstreamer1.0-plugins-base
  gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly dbus pipewire pipewire-bin
  wireplumber gstreamer1.0-pipewire xdg-desktop-portal libglib2.0-bin chromium firefox-esr python3 strace)
# The layout and static checks of the sources (scripts/lint.sh): clang-format and clang-tidy of
# Debian's LLVM (the tree is laid out by clang-format 14), jq to read the build's compile commands.
LINT_PACKAGES=(clang-format clang-tidy jq)
# The baseline the benchmarks measure against in the same run, and the camera benchmark's session.
BENCH_PACKAGES=(ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base dbus pipewire pipewire-bin wireplumber
  gstreamer1.0-pipewire)
