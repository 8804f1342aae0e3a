#!/usr/bin/env bash
# Walks the project's CMake as a Mac with nothing but Xcode, CMake and a JUCE 8
# checkout would, from this Linux machine: a Darwin configure against a stand-in
# SDK made of empty framework folders, with pkg-config, GoogleTest, Google
# Benchmark and X11 out of sight. Nothing is compiled for macOS (JUCE builds its
# juceaide helper for this machine, as it does on a Mac); what is checked is that
# the configure succeeds and generates the AU and VST3 targets with the plug-in's
# identity: JUCE's own Info.plist for each bundle and the AU's compile definitions.
# The last line says what held, or what did not.
#
#   scripts/check-macos-configure.sh JUCE_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/check-macos-configure.sh JUCE_DIR (a JUCE 8 source tree)" >&2; exit 2; }
[ -f "$1/modules/juce_core/juce_core.h" ] || { echo "check-macos-configure.sh: no JUCE tree at \"$1\"" >&2; exit 2; }
juce="$(cd "$1" && pwd)"
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail () {
    echo "macOS configure check FAILED: $*"
    exit 1
}

# The stand-in SDK: an empty folder for every framework JUCE looks for (each
# module's OSXFrameworks, and the AU client's AudioUnit and CoreAudioKit).
sdk="$work/MacOSX.sdk"
frameworks="$sdk/System/Library/Frameworks"
mapfile -t names < <({
    sed -n 's/^ *OSXFrameworks: *//p' "$juce"/modules/*/juce_*.h | tr -d '\r' | tr -s ' \t' '\n'
    printf '%s\n' AudioUnit CoreAudioKit
} | grep . | sort -u)
for name in "${names[@]}"; do
    mkdir -p "$frameworks/$name.framework"
done
mkdir -p "$sdk/usr/include" "$sdk/usr/lib"

# A PATH without pkg-config. JUCE builds juceaide for this machine with the full
# PATH (PATH_ORIG), as its cross-compiling support intends.
bin="$work/bin"
mkdir "$bin"
IFS=: read -r -a path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
    [ -d "$dir" ] || continue
    for tool in "$dir"/*; do
        name="${tool##*/}"
        case "$name" in pkg-config | pkgconf | *-pkg-config) continue ;; esac
        [ -e "$bin/$name" ] || ln -s "$tool" "$bin/$name"
    done
done

# Apple's compilers are clang; this machine's clang stands in for them.
cc="$(command -v clang || command -v cc)"
cxx="$(command -v clang++ || command -v c++)"

build="$work/build"
log="$work/configure.log"
# No Linux system prefix is searched, and the packages a Mac would not have are
# disabled outright. A Mac's C library has the threads in it.
if ! PATH_ORIG="$PATH" PATH="$bin" cmake -S "$top" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_SYSTEM_NAME=Darwin \
    -DCMAKE_SYSTEM_PROCESSOR=arm64 \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_COMPILER_WORKS=1 -DCMAKE_CXX_COMPILER_WORKS=1 \
    -DCMAKE_OSX_SYSROOT="$sdk" \
    -DCMAKE_FRAMEWORK_PATH="$frameworks" \
    -DCMAKE_OSX_ARCHITECTURES="arm64;x86_64" \
    -DCMAKE_OSX_DEPLOYMENT_TARGET=10.13 \
    -DCMAKE_HAVE_LIBC_PTHREAD=1 \
    -DCMAKE_IGNORE_PREFIX_PATH="/usr;/usr/local" \
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_BUILD_TYPE=Release \
    -DMURKWELL_JUCE_DIR="$juce" >"$log" 2>&1; then
    cat "$log"
    fail "the Darwin configure did not succeed (its output is above)"
fi

# The identity, from where it is written: the project's name and version.
read -r name version < <(sed -nE 's/^project\(([A-Za-z0-9_]+) VERSION ([0-9.]+).*/\1 \2/p' "$top/CMakeLists.txt")
[ -n "${name:-}" ] && [ -n "${version:-}" ] || fail "no project(NAME VERSION x.y.z) in CMakeLists.txt"
IFS=. read -r major minor patch <<<"$version"
version_code=$(((major << 16) + (minor << 8) + patch))

# JUCE's generated property lists, read with Python's plistlib.
plist_value () {
    python3 - "$1" "$2" <<'EOF'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    value = plistlib.load(f)
for key in sys.argv[2].split("/"):
    value = value[int(key)] if isinstance(value, list) else value.get(key)
    if value is None:
        break
print("" if value is None else value)
EOF
}
expect () {
    local what="$1" got="$2" want="$3"
    [ "$got" = "$want" ] || fail "$what is \"$got\", expected \"$want\""
}

library_code="$build/Murkwell_artefacts/JuceLibraryCode"
au_plist="$library_code/Murkwell_AU/Info.plist"
vst3_plist="$library_code/Murkwell_VST3/Info.plist"
for target in Murkwell_AU Murkwell_VST3; do
    grep -q "^$target:" "$build/Makefile" || fail "no $target target in the generated build"
done
[ -f "$au_plist" ] || fail "JUCE generated no Info.plist for the AU"
[ -f "$vst3_plist" ] || fail "JUCE generated no Info.plist for the VST3"
if [ -e "$library_code/Murkwell_LV2" ] || [ -e "$library_code/Murkwell_Standalone" ] ||
    grep -qE "^Murkwell_(LV2|Standalone):" "$build/Makefile"; then
    fail "Linux formats configured for the Mac"
fi

component="AudioComponents/0"
expect "AU type" "$(plist_value "$au_plist" "$component/type")" aufx
expect "AU subtype" "$(plist_value "$au_plist" "$component/subtype")" Mkwl
expect "AU manufacturer" "$(plist_value "$au_plist" "$component/manufacturer")" Mrkw
expect "AU factory" "$(plist_value "$au_plist" "$component/factoryFunction")" MurkwellAUFactory
expect "AU name" "$(plist_value "$au_plist" "$component/name")" "Murkwell Audio: $name"
expect "AU version" "$(plist_value "$au_plist" "$component/version")" "$version_code"
for plist in "$au_plist" "$vst3_plist"; do
    expect "bundle name" "$(plist_value "$plist" CFBundleName)" "$name"
    expect "bundle version" "$(plist_value "$plist" CFBundleShortVersionString)" "$version"
    expect "bundle executable" "$(plist_value "$plist" CFBundleExecutable)" "$name"
done

# What each bundle's copy of JUCE's plug-in client is compiled with: the AU's
# factory prefix and codes, its format switch, and both architectures.
client_flags () {
    python3 - "$build/compile_commands.json" "$1" <<'EOF'
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("juce_audio_plugin_client_AU_1.mm") and f"/{sys.argv[2]}.dir/" in entry["command"]:
        print(entry["command"])
        break
EOF
}
au_flags="$(client_flags Murkwell_AU)"
vst3_flags="$(client_flags Murkwell_VST3)"
[ -n "$au_flags" ] || fail "the AU target compiles no JUCE plug-in client"
[ -n "$vst3_flags" ] || fail "the VST3 target compiles no JUCE plug-in client"
for flag in "JucePlugin_AUExportPrefix=MurkwellAU" "JucePlugin_AUMainType=\"'aufx'\"" "JucePlugin_Build_AU=1" \
    "JucePlugin_ManufacturerCode=0x4d726b77" "JucePlugin_PluginCode=0x4d6b776c" \
    "JucePlugin_VersionString=\\\"$version\\\"" "-arch arm64" "-arch x86_64"; do
    grep -qF -- "$flag" <<<"$au_flags" || fail "the AU's plug-in client is not compiled with $flag"
done
for flag in "JucePlugin_Build_VST3=1" "-arch arm64" "-arch x86_64"; do
    grep -qF -- "$flag" <<<"$vst3_flags" || fail "the VST3's plug-in client is not compiled with $flag"
done

# Nothing of what the Mac does without: no libcurl, fontconfig or glibc vector math.
link_files="$(find "$build" -name link.txt -path '*Murkwell_*')"
[ -n "$link_files" ] || fail "no link commands for the plug-in bundles"
if grep -lE -- "curl|fontconfig|mvec|X11|/usr/lib" $link_files; then
    fail "the plug-in bundles link a Linux library"
fi
grep -q "MURKWELL_USE_LIBMVEC" "$build/compile_commands.json" && fail "the core is built with glibc's vector math"
grep -q "Leaving out the tests" "$log" || fail "configure did not say that the tests are left out"
# CMake names the switch it never needed: nothing asked for pkg-config.
grep -A3 "Manually-specified variables were not used" "$log" | grep -q CMAKE_DISABLE_FIND_PACKAGE_PkgConfig ||
    fail "the configure looked for pkg-config"

echo "macOS configure OK: Murkwell_AU (aufx $(plist_value "$au_plist" "$component/subtype") Mrkw, MurkwellAUFactory," \
    "\"Murkwell Audio: $name\" $version) and Murkwell_VST3, arm64 + x86_64, against JUCE" \
    "$(sed -nE 's/^project\(JUCE VERSION ([0-9.]+).*/\1/p' "$juce/CMakeLists.txt")"
