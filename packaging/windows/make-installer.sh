#!/usr/bin/env bash
# Makes the Windows installer with NSIS from a built plug-in file:
#   packaging/windows/make-installer.sh VERSION PLUGIN_BINARY ICON OUT.exe
# The build calls it with the project's version (cmake/MurkwellWindowsInstaller.cmake);
# the Windows check also makes one with an older version, to install over.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: make-installer.sh VERSION PLUGIN_BINARY ICON OUT.exe" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
makensis -V2 -NOCD "-DVERSION=$1" "-DBINARY=$2" "-DICON=$3" "-DOUTFILE=$4" "$here/Murkwell.nsi"
