#!/usr/bin/env bash
# The page's Chromium benchmark: writes the parameter dumps, then times the initial state to
# the first complete frame, the preset library and learn mode (page/test/bench), one file at a
# time: side by side, each file's Chromium would time the others' work.
#   bench-first-frame.sh PARAMDUMP NODE PAGE_HTML WORKDIR      (run from page/)
set -euo pipefail
paramdump=$1 node=$2 html=$3 work=$4
mkdir -p "$work"
"$paramdump" "$work/schema.json" "$work/curves.json"
MV7_DUMP_SCHEMA_PATH="$work/schema.json" MV7_DUMP_CURVES_PATH="$work/curves.json" MV7_PAGE_HTML="$html" \
  "$node" node_modules/vitest/vitest.mjs run --config vitest.bench.config.ts --no-file-parallelism
