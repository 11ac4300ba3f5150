#!/usr/bin/env bash
# The set-up's package lists leave the machine's audio set-up alone: tools/run.sh installs the
# build list only; neither list, nor anything either depends on, puts a file into
# /etc/alsa/conf.d (ALSA's configuration for every program) or is a package that changes ALSA
# for every program. Run after the set-up installed both lists: the dependencies are those
# installed.
# Usage: check-package-lists.sh SOURCE_DIR
set -euo pipefail

root="$1"
failed=0
fail() {
    echo "check-package-lists: $*" >&2
    failed=1
}

# Packages that change ALSA for every program: a sound server as the default device, or
# devices and a rate converter (speexrate) added.
changes_alsa=(pipewire-alsa pipewire-audio pulseaudio libasound2-plugins)

# tools/run.sh calls the set-up with no argument (the build list alone).
calls=$(grep -E 'tools/install-deps\.sh' "$root/tools/run.sh" | grep -vE '^[[:space:]]*#' || true)
[ "$(printf '%s\n' "$calls" | sed 's/[[:space:]]*$//')" = '"$root/tools/install-deps.sh"' ] ||
    fail "tools/run.sh calls the set-up other than with the build list alone: $calls"
grep -q -- '--no-install-recommends' "$root/tools/install-deps.sh" ||
    fail "tools/install-deps.sh installs recommended packages too"

build_list=$("$root/tools/install-deps.sh" --list)
test_list=$("$root/tools/install-deps.sh" --tests --list)
[ -n "$build_list" ] && [ -n "$test_list" ] || fail "a package list is empty"

# Every build package is in the test list (tools/test.sh builds what tools/run.sh builds).
for p in $build_list; do
    grep -qx -- "$p" <<< "$test_list" || fail "$p is in the build list but not in the test list"
done

# The packages installed that `$@` needs, themselves included.
installed_closure() {
    apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^[[:space:]<]' | sed 's/:.*//' | sort -u
}

# Owners of /etc/alsa/conf.d or of files in it on this machine.
owners=$( (dpkg -S /etc/alsa/conf.d; dpkg -S '/etc/alsa/conf.d/*') 2>/dev/null |
    sed 's/: .*//; s/, /\n/g' | sed 's/:[a-z0-9]*$//' | sort -u || true)

for name in build test; do
    if [ "$name" = build ]; then list=$build_list; else list=$test_list; fi
    closure=$(installed_closure $list)
    for p in "${changes_alsa[@]}"; do
        grep -qx -- "$p" <<< "$list" && fail "the $name list holds $p"
        grep -qx -- "$p" <<< "$closure" && fail "a package of the $name list depends on $p"
    done
    for p in $owners; do
        grep -qx -- "$p" <<< "$closure" && fail "$p (in /etc/alsa/conf.d) comes with the $name list"
    done
done

exit $failed
