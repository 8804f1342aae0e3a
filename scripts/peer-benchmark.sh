#!/usr/bin/env bash
# Installs the peer plug-ins from Debian (Calf, LSP, Zam), builds Murkwell's bundles
# and the peer benchmark, and times them all in one run:
#     scripts/peer-benchmark.sh [SECONDS_PER_ROUND] [ROUNDS]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MURKWELL_BUILD_DIR:-$top/build}"
for arg in "$@"; do
    [[ "$arg" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "usage: scripts/peer-benchmark.sh [SECONDS_PER_ROUND] [ROUNDS]" >&2; exit 2; }
done
[ $# -le 2 ] || { echo "usage: scripts/peer-benchmark.sh [SECONDS_PER_ROUND] [ROUNDS]" >&2; exit 2; }

"$top/scripts/install-deps.sh" "$top/scripts/peer-packages.txt"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMURKWELL_REQUIRE_TESTS=ON >/dev/null
cmake --build "$build" --target peer_benchmark --parallel "$(nproc)"

# The LV2 world is filled once per peer, so lilv reports every plug-in it sees again.
"$build/benchmarks/peer_benchmark" "$@" 2> >(grep -v 'warning: Reloading plugin' >&2)
