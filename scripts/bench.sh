#!/usr/bin/env bash
# Runs every benchmark program of a build folder and prints its figures, then the table of the
# figures with their goals. Benchmarks are not tests: they assert nothing and only report.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
shopt -s nullglob
found=0
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
# Each benchmark prints its own lines; rows "FIGURE|figure|goal|measured|ratio" go to the table,
# with the load average (1 minute) when the figure was printed: the machine may be shared, and a
# figure read without its load says little.
run() {
  "$@" | while IFS= read -r line; do
    if [[ "$line" == FIGURE\|* ]]; then
      load=$(cut -d' ' -f1 /proc/loadavg)
      echo "$line|$load" >> "$figures"
      echo "${line#FIGURE|} (load $load)"
    else
      echo "$line"
    fi
  done
}
for bench in "$build"/tests/*_bench; do
  [[ -x "$bench" ]] || continue
  found=1
  echo "== $(basename "$bench")"
  run "$bench"
done
((found)) || echo "no benchmark programs in $build/tests"
if [[ -x "$build/desktop/vorn" ]]; then
  # The bare WebKitGTK page, built once here for the benchmarks that compare with it.
  source "$here/../tests/e2e/lib/bare_pages.sh"
  bare_pages "$(realpath "$build")"
  echo "== desktop program"
  run "$here/../tests/e2e/measure.sh" "$build/desktop/vorn" "$build"
  echo "== terminal output in the program"
  run "$here/../tests/e2e/flow_bench.sh" "$build/desktop/vorn"
  echo "== the program at scale"
  run "$here/../tests/e2e/scale_bench.sh" "$build/desktop/vorn"
  echo "== agent switching in the program"
  run "$here/../tests/e2e/switch_bench.sh" "$build/desktop/vorn"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== table"
if [[ -s "$figures" ]]; then
  awk -F'|' 'BEGIN { printf "| %s | %s | %s | %s | %s |\n|---|---|---|---|---|\n", "figure", "goal", "measured", "ratio", "load" }
             { printf "| %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $NF }' "$figures"
fi
