#!/usr/bin/env bash
# The seams' fakes stay out of the deliverables: no symbol of a fake class in any file given
# after --deliverables, read with nm (each must have a symbol table, or the check would prove
# nothing). The file given with --control links the fakes and must show them, so the pattern is
# known to find what it looks for.
# Usage: check_no_fakes.sh --control TEST_BINARY --deliverables FILE...
set -euo pipefail
pattern='mv7::platform::(FakeAudioDevices|FakeMidiPorts|FakeWebView|ManualUiLoop|AppWindowFake|DialogsFake|ProcessFake)'

[ "${1:-}" = --control ] || { echo "usage: $0 --control FILE --deliverables FILE..." >&2; exit 2; }
control=$2
shift 2
[ "${1:-}" = --deliverables ] || { echo "usage: $0 --control FILE --deliverables FILE..." >&2; exit 2; }
shift

control_symbols=$(nm -C "$control")
if ! grep -Eq "$pattern" <<<"$control_symbols"; then
  echo "FAIL: the control $control shows no fake symbol: the check cannot see them" >&2
  exit 1
fi
status=0
for file in "$@"; do
  symbols=$(nm -C "$file" 2>/dev/null || true)
  if [ "$(grep -c . <<<"$symbols")" -lt 100 ]; then
    echo "FAIL: $file has no symbol table to check" >&2
    status=1
    continue
  fi
  found=$(grep -E "$pattern" <<<"$symbols" || true)
  if [ -n "$found" ]; then
    echo "FAIL: $file links fakes:" >&2
    head -20 <<<"$found" >&2
    status=1
  else
    echo "ok: $file"
  fi
done
exit $status
