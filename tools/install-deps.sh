#!/usr/bin/env bash
# Installs the Debian packages the product needs: with no argument what building and running it
# need (tools/run.sh), with --tests also what the tests, benchmarks and test tools need
# (tools/test.sh). Neither list changes the machine's audio set-up: no package here puts a
# file into /etc/alsa/conf.d or makes a sound server ALSA's default. The tests unpack ALSA's
# pipewire and jack plug-ins into their build folder (tools/private-alsa-plugins.sh).
# Idempotent; run as root (or with sudo available) on Debian 12.
# Usage: tools/install-deps.sh [--tests] [--list]
#   --list prints the packages, one a line, and installs nothing.
set -euo pipefail

BUILD_PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config
    # JUCE 7 modules (brings X11, ALSA, freetype, png, jpeg and zlib headers)
    juce-modules-source
    # JUCE's HTTP(S) client on Linux (the update check)
    libcurl4-gnutls-dev
    # the editor's typefaces (Open Sans, Apache-2.0) and icon font (Font Awesome 4.7, OFL-1.1),
    # embedded at build time
    fonts-open-sans fonts-font-awesome
    # the render tool's input files
    libsndfile1-dev
)

TEST_PACKAGES=(
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # lv2ls and lv2info, for the LV2 bundle's check (tools/test-bundles.sh)
    lilv-utils
    # a virtual display, a small window manager and the X tools that see when both are up,
    # for the tests that open real windows (tools/with-virtual-display.sh)
    xvfb twm x11-utils
    # the real pointer (XTest) for the display tests and the Standalone's checks, window
    # pictures (xwd), and a second window manager that keeps the desktop's conventions
    xdotool x11-apps openbox
    # jalv.gtk3, an LV2 host in a GTK window (its window must follow the editor's size), and
    # the JACK server it plays through, run on its dummy driver
    jalv jackd2
    # the JACK library that ALSA's jack plug-in loads. Not libasound2-plugins: it adds devices
    # and a rate converter for every program; the tests unpack its jack plug-in.
    libjack-jackd2-0
    # a PipeWire server and its session manager, which the Standalone's tests start in a private
    # runtime folder with a session bus of their own. Not pipewire-alsa: it makes PipeWire ALSA's
    # default for every program; the tests unpack its plug-in.
    pipewire pipewire-bin wireplumber dbus
    # Ardour 7.3, run headless (ardour7-lua, its dummy backend) by the bundle test that loads
    # the plug-ins' presets in it
    ardour
    # glibc's locale sources: tests make locales with localedef (ps_AF writes U+066B as its
    # decimal separator)
    locales
)

tests=0
list=0
for arg in "$@"; do
    case "$arg" in
        --tests) tests=1 ;;
        --list) list=1 ;;
        *) echo "usage: tools/install-deps.sh [--tests] [--list]" >&2; exit 2 ;;
    esac
done

PACKAGES=("${BUILD_PACKAGES[@]}")
[ "$tests" = 1 ] && PACKAGES+=("${TEST_PACKAGES[@]}")

if [ "$list" = 1 ]; then
    printf '%s\n' "${PACKAGES[@]}"
    exit 0
fi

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
