#!/usr/bin/env bash
# Fails when a C++ file of the core, the desktop layer or the tests differs from what clang-format
# makes of it with the repository's .clang-format, and names those files. `make format` fixes them.
# With --fix it rewrites them instead. The style is clang-format 14's reading of .clang-format (Debian
# 12's, which scripts/deps.sh installs); another version may place a few things differently.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed (scripts/deps.sh installs it)" >&2; exit 1; }

mapfile -t files < <(git ls-files -- 'core/*.cpp' 'core/*.h' 'desktop/*.cpp' 'desktop/*.h' 'tests/*.cpp' 'tests/*.h')

if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i --style=file -- "${files[@]}"
  exit 0
fi

# Each file that clang-format would change, named once (four at a time: the machine is shared).
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" | xargs -0 -P 4 -n 16 sh -c \
  'for f; do clang-format --style=file --dry-run --Werror -- "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)
if ((${#unformatted[@]})); then
  echo "check_format: ${#unformatted[@]} file(s) differ from clang-format's style (run \`make format\`):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files formatted"
