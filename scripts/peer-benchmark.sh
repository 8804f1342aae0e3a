#!/usr/bin/env bash
# Installs the peer plug-ins from Debian (Calf, LSP, Zam), builds Murkwell's bundles
# and the peer benchmark, and times them all in one run:
#     scripts/peer-benchmark.sh [SECONDS_PER_ROUND] [ROUNDS]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MURKWELL_BUILD_DIR:-$top/build}"
peers=(calf-plugins lsp-plugins-lv2 zam-plugins)

missing=()
for p in "${peers[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    for p in "${missing[@]}"; do
        if ! apt-cache show "$p" >/dev/null 2>&1; then
            echo "No package $p in the configured Debian sources." >&2
            exit 1
        fi
    done
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target peer_benchmark --parallel "$(nproc)"

# The LV2 world is filled once per peer, so lilv reports every plug-in it sees again.
"$build/benchmarks/peer_benchmark" "$@" 2> >(grep -v 'warning: Reloading plugin' >&2)
