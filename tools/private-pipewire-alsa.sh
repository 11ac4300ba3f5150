#!/usr/bin/env bash
# Unpacks ALSA's pipewire plug-in (Debian's pipewire-alsa, the version of the installed
# libpipewire) into DIR, without installing it, and writes DIR/alsa.conf: the plug-in's PCM and
# control named by their full paths, with the "pipewire" device as the package defines it. The
# tests that play through PipeWire put that file into a private HOME's ~/.asoundrc; installing
# the package would make PipeWire ALSA's default for every program on the machine.
# Needs no root (apt-get download, dpkg-deb -x). Does nothing when DIR already holds that version.
# Usage: tools/private-pipewire-alsa.sh DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: tools/private-pipewire-alsa.sh DIR" >&2; exit 2; }
dir="$(realpath -m "$1")"

version="$(dpkg-query -W -f='${Version}' libpipewire-0.3-0 2>/dev/null || true)"
[ -n "$version" ] || { echo "private-pipewire-alsa: libpipewire-0.3-0 is not installed (tools/install-deps.sh --tests)" >&2; exit 1; }

if [ -f "$dir/alsa.conf" ] && [ "$(cat "$dir/version" 2>/dev/null)" = "$version" ]; then
    exit 0
fi

work="$(mktemp -d "$(dirname "$dir")/.pipewire-alsa.XXXXXX")"
trap 'rm -rf "$work"' EXIT

download() {
    (cd "$work" && apt-get download -q "pipewire-alsa=$version" >/dev/null 2>"$work/apt.log")
}
# A machine whose package lists were cleared knows no package to download: read them once.
if ! download; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq && download || {
        echo "private-pipewire-alsa: could not download pipewire-alsa $version:" >&2
        cat "$work/apt.log" >&2
        exit 1
    }
fi
dpkg-deb -x "$work"/pipewire-alsa_*.deb "$work/root"

pcm="$(find "$work/root/usr/lib" -name libasound_module_pcm_pipewire.so -print -quit)"
ctl="$(find "$work/root/usr/lib" -name libasound_module_ctl_pipewire.so -print -quit)"
definition="$work/root/usr/share/alsa/alsa.conf.d/50-pipewire.conf"
[ -n "$pcm" ] && [ -n "$ctl" ] && [ -f "$definition" ] || {
    echo "private-pipewire-alsa: the package holds no plug-in or no definition" >&2
    exit 1
}

# The paths as they will be once the folder is in place.
pcm="$dir/${pcm#"$work/root/"}"
ctl="$dir/${ctl#"$work/root/"}"
{
    echo "# ALSA's pipewire plug-in, private to this folder ($version)"
    echo "pcm_type.pipewire { lib \"$pcm\" }"
    echo "ctl_type.pipewire { lib \"$ctl\" }"
    cat "$definition"
} > "$work/root/alsa.conf"
echo "$version" > "$work/root/version"

rm -rf "$dir"
mv "$work/root" "$dir"
