#!/usr/bin/env bash
# Refuses the includes that would go round the core's order (core/CMakeLists.txt): a path that
# climbs with "..", an absolute path, and, in product code (everything but *_test.cpp and
# *_bench.cpp), the test support code and the test libraries. Each refused include is named with
# its file and line; the status is 1 when there is any.
# Usage: check_includes.sh <source root>
set -euo pipefail
cd "${1:?usage: check_includes.sh <source root>}"

sources() { find core desktop -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) "$@" | sort; }
include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'

failed=0
refuse() {
    local why=$1 pattern=$2
    shift 2
    local found
    found=$(sources "$@" | xargs -r grep -nE "$include_line$pattern" || true)
    if [[ -n $found ]]; then
        while IFS= read -r hit; do
            local file=${hit%%:*} rest=${hit#*:}
            echo "$file:${rest%%:*}: $why: ${rest#*:}" >&2
        done <<<"$found"
        failed=1
    fi
}

refuse "an include may not climb with '..'" '([^">]*/)?\.\.(/|[">])'
refuse "an include names a path below the include folders, never an absolute one" '/'
refuse "product code may not include the tests' code" '(support/|tests/|gtest/|gmock/)' \
    ! -name '*_test.cpp' ! -name '*_bench.cpp'
exit $failed
