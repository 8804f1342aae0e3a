#!/usr/bin/env bash
# Fresh machine to an installable Debian package: installs what is missing,
# builds every format in Release (build/ or $MURKWELL_BUILD_DIR), then packages
# that build with scripts/make-deb.sh into <build>/package/.
set -euo pipefail
if [ $# -ne 0 ]; then
    echo "usage: build-deb-package.sh   (takes no arguments; MURKWELL_BUILD_DIR sets the build folder)" >&2
    exit 2
fi
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MURKWELL_BUILD_DIR:-$top/build}"

"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
deb="$("$top/scripts/make-deb.sh" "$build" "$build/package")"

# Shown relative to the current folder when it is inside it, so the install
# line can be pasted as it is (apt needs the ./ to take a file, not a name).
rel="$(realpath --relative-to=. "$deb")"
case "$rel" in ../*|/*) shown="$deb" ;; *) shown="./$rel" ;; esac
echo
echo "Package: $shown"
echo "Install or upgrade it with:"
echo "  sudo apt install $shown"
echo "Remove it with:"
echo "  sudo apt remove murkwell"
