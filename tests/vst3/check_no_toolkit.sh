#!/usr/bin/env bash
# The module links no toolkit: GTK and WebKit live in the editor program it starts for each open
# editor, so scanners and headless hosts load it without them.
set -euo pipefail
module=$1
needed=$(readelf -d "$module" | grep NEEDED || true)
echo "$needed"
if grep -Eiq 'gtk|gdk|webkit|javascriptcore|libX11' <<<"$needed"; then
  echo "the module links a toolkit"
  exit 1
fi
