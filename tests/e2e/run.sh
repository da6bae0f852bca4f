#!/usr/bin/env bash
# Runs the end-to-end tests against a built program, under a private X server (Xvfb) and a private
# D-Bus session bus:
#
#   tests/e2e/run.sh build/desktop/vorn                          every *.test.mjs
#   tests/e2e/run.sh build/desktop/vorn tests/e2e/window.test.mjs  only these files
#
# Each test file starts its own WebKitWebDriver and program in fresh HOME, TMPDIR and XDG_*
# folders (tests/e2e/lib/vorn.mjs). Screenshots go to tests/e2e/artifacts/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 <path to vorn> [test files...]" >&2
  exit 2
fi
binary=$(realpath "$1")
shift
[[ -x "$binary" ]] || { echo "e2e: no program at $binary (run make build)" >&2; exit 2; }
for tool in WebKitWebDriver xvfb-run dbus-run-session node; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (run ./scripts/deps.sh)" >&2; exit 2; }
done

files=("$@")
if [[ ${#files[@]} -eq 0 ]]; then
  files=("$here"/*.test.mjs)
fi
mkdir -p "$here/artifacts"
export VORN_BINARY="$binary"
# xvfb-run first, then the bus: services that the bus starts need the display.
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  node --test --test-concurrency=1 "${files[@]}"
