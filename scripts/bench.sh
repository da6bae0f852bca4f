#!/usr/bin/env bash
# Runs every benchmark program of a build folder and prints its figures. Benchmarks are not
# tests: they assert nothing and only report.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
found=0
for bench in "$build"/tests/*_bench; do
  [[ -x "$bench" ]] || continue
  found=1
  echo "== $(basename "$bench")"
  "$bench"
done
((found)) || echo "no benchmark programs in $build/tests"
if [[ -x "$build/desktop/vorn" ]]; then
  echo "== desktop program"
  "$(dirname "$0")/../tests/e2e/measure.sh" "$build/desktop/vorn"
fi
