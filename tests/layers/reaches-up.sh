#!/usr/bin/env bash
# tools/check-layers on a small tree of its own: the includes that reach up (indented, with a
# comment after them) are each named and fail it; local, system and downward includes pass.
#   reaches-up.sh CHECK_LAYERS   (run in a fresh TMPDIR: tests/page/run-isolated.sh)
set -euo pipefail
check=$1
tree=$(mktemp -d "${TMPDIR:-/tmp}/layers.XXXXXX")
mkdir -p "$tree"/{support,dsp,presets}
printf '#include "support/Ok.h"\n#include "Local.h"\n#include <vector>\n' >"$tree/dsp/Fine.h"
printf '#include "dsp/Fine.h"\n#include "mkslink/Link.h"\n' >"$tree/presets/Fine.cpp"
printf '#include "app/AppHost.h"\n  #include "presets/Bank.h"  // a:b\n' >"$tree/dsp/Up.h"
printf '#include "params/Param.h"\n' >"$tree/support/Up.cpp"

status=0
"$check" "$tree" >"$tree/out.txt" || status=$?
expected='dsp/Up.h:1: dsp reaches up to app: #include "app/AppHost.h"
dsp/Up.h:2: dsp reaches up to presets:   #include "presets/Bank.h"  // a:b
support/Up.cpp:1: support reaches up to params: #include "params/Param.h"'
if [ $status -ne 1 ] || [ "$(sort "$tree/out.txt")" != "$expected" ]; then
  echo "check-layers exited $status and printed:"
  cat "$tree/out.txt"
  echo "expected exit 1 and:"
  echo "$expected"
  exit 1
fi

rm "$tree/dsp/Up.h" "$tree/support/Up.cpp"
out=$("$check" "$tree")
[[ $out == *"every include runs down"* ]] || { echo "the tree without them: $out"; exit 1; }
echo "reaches-up: passed"
