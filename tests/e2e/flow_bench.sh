#!/usr/bin/env bash
# Prints the figures of terminal output in the real program: tests/e2e/flow_bench.sh build/desktop/vorn
# The bare page's terminal variant is built beside the program (lib/bare_pages.sh) to compare with.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export VORN_BINARY=$(realpath "${1:?usage: $0 <path to vorn>}")
if [[ -z "${VORN_BARE_TERMINAL_BINARY:-}" ]]; then
  source "$here/lib/bare_pages.sh"
  bare_pages "$(dirname "$(dirname "$VORN_BINARY")")"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- node "$here/flow_bench.mjs"
