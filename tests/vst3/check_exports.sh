#!/usr/bin/env bash
# The module exports its three entry points and nothing else.
set -euo pipefail
module=$1
exported=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
expected="GetPluginFactory ModuleEntry ModuleExit "
echo "exported: $exported"
if [ "$exported" != "$expected" ]; then
  echo "expected exactly: $expected"
  exit 1
fi
