#!/usr/bin/env bash
# Prints the desktop program's figures: tests/e2e/measure.sh build/desktop/vorn [build folder]
# The bare WebKitGTK prototype (shared/reference/webview-prototype beside the repository, or the
# folder VORN_PROTOTYPE_SOURCE names) is built into the build folder, when present, to compare the
# start-up with in the same run. "Beside the repository" is beside its main checkout, so a linked
# worktree finds the same folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:?usage: $0 <path to vorn> [build folder]}")
build=$(realpath "${2:-$(dirname "$binary")/..}")
export VORN_BINARY="$binary"
common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo "$here/../../.git")
reference=${VORN_PROTOTYPE_SOURCE:-"$(dirname "$common")/../shared/reference/webview-prototype"}
if [[ -d "$reference" ]]; then
  prototype="$build/bench-prototype"
  if [[ ! -x "$prototype/build/spike-webview" ]]; then
    rm -rf "$prototype/source" && mkdir -p "$prototype" && cp -r "$reference" "$prototype/source" && chmod -R u+w "$prototype/source"
    cmake -S "$prototype/source" -B "$prototype/build" -G Ninja >/dev/null && cmake --build "$prototype/build" >/dev/null \
      || echo "the prototype did not build; start-up is measured without it"
  fi
  [[ -x "$prototype/build/spike-webview" ]] && export VORN_PROTOTYPE_BINARY="$prototype/build/spike-webview"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node "$here/measure.mjs"
