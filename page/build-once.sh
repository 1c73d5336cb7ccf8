#!/usr/bin/env bash
# Installs the page's pinned packages (npm ci) or builds dist/index.html (npm run build) only when
# what they are made from changed since they were last made, whichever build folder made them:
# node_modules and dist live in the source tree, shared by the release, sanitizer and fuzzing
# builds, and a fresh build folder would otherwise install and build the same bytes again (about
# a minute each on a loaded machine). A hash of the inputs is kept beside what they made; a lock
# on the page folder keeps two build folders from making them at once.
#   build-once.sh packages STAMP   node_modules, from package.json and package-lock.json
#   build-once.sh html STAMP       dist/index.html, from the page's sources and its packages
# STAMP (in the build folder) is touched afterwards: it is what the build tool tracks.
set -euo pipefail
cd "$(dirname "$0")"
what=$1
stamp=$2

# The hash of every file that shapes the output, with node's version (a new node can change both).
inputs_hash() {
  {
    node --version
    find "$@" -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
  } | sha256sum | cut -d' ' -f1
}

exec 9>.build-once.lock
flock 9

case $what in
  packages)
    record=node_modules/.mv7-inputs.sha256
    want=$(inputs_hash package.json package-lock.json)
    if [ ! -f node_modules/.package-lock.json ] || [ "$(cat "$record" 2>/dev/null)" != "$want" ]; then
      echo "Installing the page's pinned packages (npm ci)"
      npm ci --no-audit --no-fund --loglevel=error
      echo "$want" >"$record"
    fi
    ;;
  html)
    record=dist/.mv7-inputs.sha256
    # The installed packages are named by their own record (written just above, or by a build
    # folder before), so a reinstall of other versions builds the page again.
    want=$(inputs_hash src build-tools index.html vite.config.ts tsconfig.json package.json node_modules/.mv7-inputs.sha256)
    if [ ! -f dist/index.html ] || [ "$(cat "$record" 2>/dev/null)" != "$want" ]; then
      echo "Building the editor page (page/dist/index.html)"
      npm run --silent build
      echo "$want" >"$record"
    fi
    ;;
  *)
    echo "build-once.sh: unknown step '$what' (packages or html)" >&2
    exit 2
    ;;
esac
touch "$stamp"
