#!/usr/bin/env bash
# Prints the figures of the real program at scale: tests/e2e/scale_bench.sh build/desktop/vorn
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export VORN_BINARY=$(realpath "${1:?usage: $0 <path to vorn>}")
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node "$here/scale_bench.mjs"
