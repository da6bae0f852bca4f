#!/usr/bin/env bash
# Prints the desktop program's figures: tests/e2e/measure.sh build/desktop/vorn [build folder]
# The bare WebKitGTK page is built into the build folder, when present (lib/bare_pages.sh), to
# compare the start-up and the idle memory with in the same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:?usage: $0 <path to vorn> [build folder]}")
build=$(realpath "${2:-$(dirname "$binary")/..}")
export VORN_BINARY="$binary"
source "$here/lib/bare_pages.sh"
bare_pages "$build"
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node "$here/measure.mjs"
