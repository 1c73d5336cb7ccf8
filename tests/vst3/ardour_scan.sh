#!/usr/bin/env bash
# Loads the bundle in Ardour's VST 3 scanner (a real host's), which instantiates the class.
# The scanner exits 0 even when it rejects a bundle, so its output is what is checked: the
# class NAME is found, and its VST3Info line carries every WANT text (attribute="value").
#   ardour_scan.sh BUNDLE WORKDIR NAME WANT...      (exit 77: the scanner is not installed)
set -uo pipefail
if [ $# -lt 4 ]; then
  echo "usage: ardour_scan.sh BUNDLE WORKDIR NAME WANT..."
  exit 2
fi
bundle=$1
work=$2
name=$3
shift 3
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "ardour_scan: $scanner is not installed (tools/deps installs the ardour package)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/home" "$work/cache" "$work/tmp"
output=$(HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work/tmp" \
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -v -f "$bundle" 2>&1)
status=$?
echo "$output"
fail() {
  echo "ardour_scan: $1"
  exit 1
}
[ $status -eq 0 ] || fail "the scanner exited with $status"
# "Found Plugin: Morva-7" is also the start of a longer name: name="..." below is exact.
grep -qF "Found Plugin: $name" <<<"$output" || fail "the class $name was not found"
info=$(grep -o '<VST3Info [^>]*' <<<"$output" | head -n 1)
[ -n "$info" ] || fail "no VST3Info line"
for want in "name=\"$name\"" "$@"; do
  grep -qF "$want" <<<"$info" || fail "missing $want in: $info"
done
echo "ardour_scan: found $name with $*"
