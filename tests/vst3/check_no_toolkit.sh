#!/usr/bin/env bash
# The module links no toolkit and no X library: GTK and WebKit live in the editor program it starts
# for each open editor, and XCB is loaded only when an editor's window is made, so scanners and
# headless hosts load it without them.
set -euo pipefail
module=$1
needed=$(readelf -d "$module" | grep NEEDED || true)
echo "$needed"
if grep -Eiq 'gtk|gdk|webkit|javascriptcore|libX11|libxcb' <<<"$needed"; then
  echo "the module links a toolkit or an X library"
  exit 1
fi
