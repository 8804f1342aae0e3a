#!/usr/bin/env bash
# Installs the Debian packages of a list (default: packages.txt, what Murkwell
# needs to build, install and test). Does nothing when they are all there already.
#   scripts/install-deps.sh [LIST]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -le 1 ] || { echo "usage: scripts/install-deps.sh [LIST]" >&2; exit 2; }
list="${1:-$here/packages.txt}"
[ -f "$list" ] || { echo "install-deps.sh: no package list \"$list\"" >&2; exit 2; }
mapfile -t packages < <(grep -v '^\s*#' "$list" | grep -v '^\s*$')

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
for p in "${missing[@]}"; do
    apt-cache show "$p" >/dev/null 2>&1 || { echo "No package $p in the configured Debian sources." >&2; exit 1; }
done
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
