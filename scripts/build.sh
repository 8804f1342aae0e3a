#!/usr/bin/env bash
# Configures and builds everything (plug-ins, Standalone, tools, tests) in build/
# (or $MURKWELL_BUILD_DIR). Arguments are CMake settings: -DNAME=VALUE. A missing
# test dependency fails the configure here: this build is meant to test everything.
set -euo pipefail
for arg in "$@"; do
    [[ "$arg" == -D* ]] || { echo "build.sh: only -DNAME=VALUE settings, not \"$arg\"" >&2; exit 2; }
done
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MURKWELL_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMURKWELL_REQUIRE_TESTS=ON "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
