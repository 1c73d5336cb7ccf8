#!/usr/bin/env bash
# Each deliverable carries the built page byte for byte: its .mv7_page section (without the
# terminating zero the assembler adds) equals page/dist/index.html.
#   check-embedded.sh DIST_HTML WORKDIR DELIVERABLE...
set -uo pipefail
html=$1
work=$2
shift 2
mkdir -p "$work"
status=0
for file in "$@"; do
  out="$work/$(basename "$file").page"
  if ! objcopy -O binary --only-section=.mv7_page "$file" "$out"; then
    echo "check-embedded: cannot read the page section of $file"
    status=1
    continue
  fi
  size=$(stat -c %s "$html")
  if [ "$(stat -c %s "$out")" -ne $((size + 1)) ] || ! cmp -n "$size" "$html" "$out"; then
    echo "check-embedded: $file does not carry $html"
    status=1
  else
    echo "check-embedded: $file carries the page ($size bytes)"
  fi
done
exit $status
