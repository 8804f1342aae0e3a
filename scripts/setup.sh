#!/usr/bin/env bash
# Fresh machine to working plug-ins: installs what is missing, builds every
# format in Release and installs the plug-ins where Linux hosts look for them.
set -euo pipefail
[ $# -eq 0 ] || { echo "usage: scripts/setup.sh (no arguments)" >&2; exit 2; }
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
install -m 755 "$build/tools/render/murkwell-render" "$bin_dir/murkwell-render"

echo
echo "Installed:"
echo "  VST3        $vst3_dir/Murkwell.vst3"
echo "  LV2         $lv2_dir/Murkwell.lv2"
echo "  Standalone  $bin_dir/Murkwell"
echo "  Renderer    $bin_dir/murkwell-render"

# The effect at work: the demo clip before and after, to listen to side by side.
demo_dir="${MURKWELL_DEMO_DIR:-$HOME/Murkwell-demo}"
mkdir -p "$demo_dir"
"$bin_dir/murkwell-render" --make-demo "$demo_dir/demo-before.wav" >/dev/null
echo
"$bin_dir/murkwell-render" "$demo_dir/demo-before.wav" "$demo_dir/demo-after-bottom60-warm40.wav" \
    --bottom 0.6 --warm 0.4 --bottom-on --warm-on

echo
echo "Demo clip (in $demo_dir):"
echo "  before  $demo_dir/demo-before.wav"
echo "  after   $demo_dir/demo-after-bottom60-warm40.wav   (Bottom 0.6, Warm 0.4 on)"
