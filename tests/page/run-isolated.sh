#!/usr/bin/env bash
# Runs a command with HOME, XDG_* and the temporary folders pointed at a fresh folder of its
# own below WORKDIR, removed afterwards.
#   run-isolated.sh WORKDIR COMMAND [ARGS...]
set -uo pipefail
base=$1
shift
mkdir -p "$base"
root=$(mktemp -d "$base/run.XXXXXX")
mkdir -p "$root"/{home,config,data,cache,state,runtime,tmp}
chmod 700 "$root/runtime"
trap 'rm -rf "$root"' EXIT
HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
  XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" TEMP="$root/tmp" TMP="$root/tmp" \
  "$@"
