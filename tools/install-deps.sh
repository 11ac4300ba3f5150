#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent; run as root (or with sudo available) on Debian 12.
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config
    # JUCE 7 modules (brings X11, ALSA, freetype, png, jpeg and zlib headers)
    juce-modules-source
    # JUCE's HTTP(S) client on Linux (the update check)
    libcurl4-gnutls-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # lv2ls and lv2info, for the LV2 bundle's check (tools/test-bundles.sh)
    lilv-utils
    # the editor's typefaces (Open Sans, Apache-2.0) and icon font (Font Awesome 4.7, OFL-1.1)
    fonts-open-sans fonts-font-awesome
    # a virtual display, a small window manager and the X tools that see when both are up,
    # for the tests that open real windows (tools/with-virtual-display.sh)
    xvfb twm x11-utils
    # the real pointer (XTest) for the display tests and the Standalone's checks, window
    # pictures (xwd), and a second window manager that keeps the desktop's conventions
    xdotool x11-apps openbox
    # jalv.gtk3, an LV2 host in a GTK window (its window must follow the editor's size), and
    # the JACK server it plays through, run on its dummy driver
    jalv jackd2
    # ALSA's jack plug-in: the Standalone's tests route ALSA's default device to a JACK server
    libasound2-plugins
    # a PipeWire server and its session manager, which the Standalone's tests start in a private
    # runtime folder with a session bus of their own, and ALSA's pipewire PCM (pipewire-alsa
    # makes PipeWire ALSA's default for the machine; every Standalone test names its own
    # default in a private HOME's ~/.asoundrc)
    pipewire pipewire-bin wireplumber pipewire-alsa dbus
    # Ardour 7.3, run headless (ardour7-lua, its dummy backend) by the bundle test that loads
    # the plug-ins' presets in it
    ardour
    # the render tool's input files
    libsndfile1-dev
    # glibc's locale sources: tests make locales with localedef (ps_AF writes U+066B as its
    # decimal separator)
    locales
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
