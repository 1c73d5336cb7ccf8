#!/bin/sh
# print-pdf.sh CHROMIUM IN.html OUT.pdf: prints a page to PDF with headless Chromium, in a fresh
# profile under a short private folder (Chromium's socket path must stay short), with no network.
set -eu
chromium=$1 in=$2 out=$3
temp=$(mktemp -d /tmp/mv7-manual-XXXXXX)
trap 'rm -rf "$temp"' EXIT
rm -f "$out.part"
HOME="$temp" TMPDIR="$temp" timeout 300 "$chromium" --headless --no-sandbox --disable-gpu \
  --no-pdf-header-footer --user-data-dir="$temp/profile" --disable-background-networking \
  --disable-component-update --disable-sync --no-first-run --run-all-compositor-stages-before-draw \
  --virtual-time-budget=10000 --print-to-pdf="$out.part" "file://$in" >"$temp/log" 2>&1 || {
  cat "$temp/log" >&2
  exit 1
}
# Chromium can exit 0 without writing; a PDF starts with its header.
if ! head -c 5 "$out.part" 2>/dev/null | grep -q '%PDF-'; then
  echo "print-pdf: Chromium wrote no PDF for $in" >&2
  cat "$temp/log" >&2
  exit 1
fi
mv "$out.part" "$out"
