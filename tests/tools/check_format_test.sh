#!/usr/bin/env bash
# tools/check-format on a tree of its own: a formatted tree passes; an unformatted source fails
# the check and is named; unformatted files in build folders and node_modules are not looked at.
set -euo pipefail
project=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"

tree="$work/tree"
mkdir -p "$tree/dsp" "$tree/build/release" "$tree/page/node_modules/x"
cp "$project/.clang-format" "$tree/"
printf 'int Twice(int x) { return 2 * x; }\n' > "$tree/dsp/Good.cpp"
printf 'int  Bad( ){return 1;}\n' > "$tree/build/release/Generated.cpp"
printf 'int  Bad( ){return 1;}\n' > "$tree/page/node_modules/x/Vendor.h"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$project/tools/check-format" "$tree" > "$work/out" 2>&1 || fail "a formatted tree was refused: $(cat "$work/out")"

printf 'struct  Part{int a;};\n' > "$tree/dsp/Part.h"
if "$project/tools/check-format" "$tree" > "$work/out" 2>&1; then fail "an unformatted header passed"; fi
grep -q '^  dsp/Part.h$' "$work/out" || fail "the unformatted file is not named: $(cat "$work/out")"
if grep -q 'Good.cpp\|Generated.cpp\|Vendor.h' "$work/out"; then fail "other files named: $(cat "$work/out")"; fi
echo "check-format test passed"
