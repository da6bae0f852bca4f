#!/usr/bin/env bash
# Prints the desktop program's start-up, memory and size figures: tests/e2e/measure.sh build/desktop/vorn
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:?usage: $0 <path to vorn>}")
export VORN_BINARY="$binary"
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node "$here/measure.mjs"
