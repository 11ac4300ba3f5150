#!/usr/bin/env bash
# Unpacks ALSA's pipewire and jack plug-ins into DIR without installing them: Debian's
# pipewire-alsa at the installed libpipewire's version, and libasound2-plugins at the newest
# version the installed libasound2 satisfies. Writes DIR/alsa.conf: each plug-in named by its
# full path, with the "pipewire" and "jack" devices as the packages define them. The tests put
# that file first into a private HOME's ~/.asoundrc. Installed, the packages would change ALSA
# for every program: pipewire-alsa makes PipeWire the default device, libasound2-plugins adds
# devices and makes speexrate the plug layer's rate converter.
# Needs no root (apt-get download, dpkg-deb -x). Does nothing when DIR holds those versions.
# Usage: tools/private-alsa-plugins.sh DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: tools/private-alsa-plugins.sh DIR" >&2; exit 2; }
dir="$(realpath -m "$1")"

fail() {
    echo "private-alsa-plugins: $*" >&2
    exit 1
}

installed() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true
}

pipewire="$(installed libpipewire-0.3-0)"
alsa="$(installed libasound2)"
[ -n "$pipewire" ] || fail "libpipewire-0.3-0 is not installed (tools/install-deps.sh --tests)"
[ -n "$alsa" ] || fail "libasound2 is not installed (tools/install-deps.sh --tests)"

# A machine whose package lists were cleared knows no package: they are read once.
lists_read=0
read_lists() {
    [ "$lists_read" = 0 ] || return 1
    lists_read=1
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
}

# The newest libasound2-plugins whose libasound2 dependency the installed one meets: the
# plug-ins are built against alsa-lib's module interface of that version.
plugins_version() {
    local version needs
    for version in $(apt-cache madison libasound2-plugins 2>/dev/null | awk -F'|' '{ gsub(/ /, "", $2); print $2 }'); do
        needs="$(apt-cache show "libasound2-plugins=$version" 2>/dev/null |
            sed -n 's/^Depends:.*libasound2 (>= \([^)]*\)).*/\1/p' | head -n 1)"
        if [ -z "$needs" ] || dpkg --compare-versions "$alsa" ge "$needs"; then
            echo "$version"
            return 0
        fi
    done
    return 1
}

plugins="$(plugins_version || { read_lists && plugins_version; } || true)"
[ -n "$plugins" ] || fail "no libasound2-plugins known for libasound2 $alsa"
versions="pipewire-alsa=$pipewire libasound2-plugins=$plugins"

if [ -f "$dir/alsa.conf" ] && [ "$(cat "$dir/version" 2>/dev/null)" = "$versions" ]; then
    exit 0
fi

mkdir -p "$(dirname "$dir")"
work="$(mktemp -d "$(dirname "$dir")/.alsa-plugins.XXXXXX")"
trap 'rm -rf "$work"' EXIT

download() {
    # shellcheck disable=SC2086 # one argument a package
    (cd "$work" && apt-get download -q $versions >/dev/null 2>"$work/apt.log")
}
if ! download; then
    { read_lists && download; } || { cat "$work/apt.log" >&2; fail "could not download $versions"; }
fi
for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$work/root"
done
# Links into the machine's own ALSA folders, read by nobody here.
rm -rf "$work/root/etc"

module() {
    local found
    found="$(find "$work/root/usr/lib" -name "libasound_module_$1.so" -print -quit)"
    [ -n "$found" ] || fail "the packages hold no libasound_module_$1.so"
    # Its libraries come from packages the test list installs by name.
    if ldd "$found" | grep -q 'not found'; then
        fail "libasound_module_$1.so needs what is not installed: $(ldd "$found" | grep 'not found' | tr -s ' \t\n' ' ')"
    fi
    # The path as it will be once the folder is in place.
    echo "$dir/${found#"$work/root/"}"
}
definition() {
    local file="$work/root/usr/share/alsa/alsa.conf.d/$1"
    [ -f "$file" ] || fail "the packages hold no $1"
    cat "$file"
}

pcm_pipewire="$(module pcm_pipewire)"
ctl_pipewire="$(module ctl_pipewire)"
pcm_jack="$(module pcm_jack)"
{
    echo "# ALSA's pipewire and jack plug-ins, private to this folder ($versions)"
    echo "pcm_type.pipewire { lib \"$pcm_pipewire\" }"
    echo "ctl_type.pipewire { lib \"$ctl_pipewire\" }"
    definition 50-pipewire.conf
    echo "pcm_type.jack { lib \"$pcm_jack\" }"
    definition 50-jack.conf
} > "$work/root/alsa.conf"
echo "$versions" > "$work/root/version"

rm -rf "$dir"
mv "$work/root" "$dir"
