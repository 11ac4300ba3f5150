#!/usr/bin/env bash
# The LV2 build step's helper loads the plug-in, which keeps its settings under
# $HOME/.config: it must run with a temporary HOME of its own and leave the builder's alone.
# Runs the build's helper on a copy of the plug-in library, with HOME an empty folder.
# Usage: check-lv2-helper-home.sh HELPER PLUGIN_LIBRARY
set -euo pipefail

helper="$1"
library="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "check-lv2-helper-home: $*" >&2; exit 1; }

mkdir -p "$work/home" "$work/bundle.lv2"
cp "$library" "$work/bundle.lv2/"
copy="$work/bundle.lv2/$(basename "$library")"

HOME="$work/home" "$helper" "$copy" || fail "the helper failed"

[ -s "$work/bundle.lv2/dsp.ttl" ] || fail "the helper wrote no description (so never loaded the plug-in)"
left="$(find "$work/home" -mindepth 1)"
[ -z "$left" ] || fail "the helper wrote into HOME: $left"
