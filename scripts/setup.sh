#!/usr/bin/env bash
# Fresh machine to working plug-ins: installs what is missing, builds every
# format in Release and installs the plug-ins where Linux hosts look for them.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MURKWELL_BUILD_DIR:-$top/build}"

"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"

artefacts="$build/Murkwell_artefacts/Release"
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"
rm -rf "$vst3_dir/Murkwell.vst3" "$lv2_dir/Murkwell.lv2"
cp -R "$artefacts/VST3/Murkwell.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Murkwell.lv2" "$lv2_dir/"
install -m 755 "$artefacts/Standalone/Murkwell" "$bin_dir/Murkwell"

echo
echo "Installed:"
echo "  VST3        $vst3_dir/Murkwell.vst3"
echo "  LV2         $lv2_dir/Murkwell.lv2"
echo "  Standalone  $bin_dir/Murkwell"
