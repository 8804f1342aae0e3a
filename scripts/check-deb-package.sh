#!/usr/bin/env bash
# Checks a built murkwell .deb: check-deb-package.sh DEB [BUILD_DIR]
# BUILD_DIR (default $MURKWELL_BUILD_DIR or build/) is the tree the package was
# made from: its renderer and bundles are the reference for the installed ones.
#
#  1. lintian reports no error. Tags kept on purpose (lintian 2.116, Debian 12):
#     - W wrong-name-for-changelog-of-native-package: the version is the
#       project's own (no Debian revision), which makes the package "native";
#       the packaging log is still shipped as changelog.Debian.gz, the name
#       Debian gives the log of the packaging rather than of the program.
#     - I hardening-no-bindnow, hardening-no-fortify-functions: the binaries
#       are packaged as the project's CMake Release build makes them; the
#       packaging step does not rebuild with other flags.
#     - I spelling-error-in-binary: typos in strings of the JUCE framework.
#  2. the package's metadata and its file list (modes and owners included)
#     match packaging/debian/package-contents.txt and the CMake version;
#     apt can satisfy its Depends (simulated); binaries are stripped.
#  3. desktop-file-validate accepts the desktop entry; icons have the sizes
#     their folders name; the renderer's manual page lists every option of
#     its --help.
#  4. it installs and purges cleanly in a throwaway root (dpkg --root on an
#     admin dir holding only what dpkg needs: empty status and available
#     files, empty info, updates and triggers folders; --force-depends, as
#     that root has no libraries; through fakeroot when not run as root),
#     leaving no file behind.
#  5. while installed there: the installed VST3 and LV2 bundles, run through
#     the build tree's renderer (JUCE's hosting code), give output identical
#     to the build tree's bundles; lv2ls and lv2info find the LV2 by its URI
#     with LV2_PATH pointing into the root; the installed renderer reports the
#     package's version.
set -euo pipefail

usage="usage: check-deb-package.sh DEB [BUILD_DIR]"
if [ $# -lt 1 ] || [ $# -gt 2 ] || [[ "$1" == -* ]] || [[ "${2:-}" == -* ]]; then
    echo "$usage" >&2
    exit 2
fi
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb="$(realpath "$1")"
build="$(realpath "${2:-${MURKWELL_BUILD_DIR:-$top/build}}")"
[ -f "$deb" ] || { echo "check-deb-package.sh: no such package: $1" >&2; exit 2; }
render="$build/tools/render/murkwell-render"
artefacts="$build/Murkwell_artefacts/Release"
[ -x "$render" ] || { echo "check-deb-package.sh: no renderer in $build: build first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

version="$(sed -n 's/^project(Murkwell VERSION \([0-9][0-9.]*\).*/\1/p' "$top/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
cpu="$(dpkg-architecture -qDEB_HOST_GNU_CPU 2>/dev/null)"

step "lintian"
# lintian warns when run as root; that is expected in containers and CI.
lintian --fail-on error --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2) \
    || fail "lintian reports errors"

step "metadata and file list"
[ "$(dpkg-deb -f "$deb" Package)" = murkwell ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not the CMake version $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture is not $arch"
[ "$(basename "$deb")" = "murkwell_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"
for field in "Section: sound" "Priority: optional" "Homepage: https://murkwell.example.com/" \
             "Maintainer: Murkwell Audio <support@murkwell.example.com>"; do
    dpkg-deb -f "$deb" "${field%%:*}" | grep -qxF "${field#*: }" || fail "control field $field"
done
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "Depends lacks the computed libc6 dependency"
# apt can satisfy Depends here (a simulation: nothing is installed), so every
# name in it is a real package of this release
apt-get install -s "$deb" > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt cannot satisfy Depends"; }
grep -q '^Inst murkwell ' "$work/apt.log" || { cat "$work/apt.log"; fail "apt would not install the package"; }
grep -v '^#' "$top/packaging/debian/package-contents.txt" | sed "s/@VST3_CPU@/$cpu/" | sort -k3 > "$work/expected"
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort -k3 > "$work/actual"
diff -u "$work/expected" "$work/actual" || fail "package contents differ from packaging/debian/package-contents.txt"

mkdir "$work/x"
dpkg-deb -x "$deb" "$work/x"
while IFS= read -r -d '' f; do
    # stripped: no symbol table, no .comment section
    if readelf -S "$f" | grep -qE '\.symtab|\.comment'; then fail "not stripped: ${f#"$work"/x}"; fi
done < <(find "$work/x/usr/bin" "$work/x/usr/lib" -type f \( -name '*.so' -o -perm -u+x \) -print0)

step "desktop entry, icons, manual pages"
desktop-file-validate "$work/x/usr/share/applications/murkwell.desktop" || fail "desktop-file-validate"
for n in 16 32 48 64 128 256; do
    file "$work/x/usr/share/icons/hicolor/${n}x${n}/apps/murkwell.png" | grep -q "PNG image data, $n x $n," \
        || fail "icon ${n}x${n} has the wrong size"
done
page="$(zcat "$work/x/usr/share/man/man1/murkwell-render.1.gz" | sed 's/\\-/-/g')"
for opt in $("$render" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    grep -qF -- "$opt" <<< "$page" || fail "murkwell-render(1) does not mention $opt"
done
grep -qF "$version" <<< "$page" || fail "murkwell-render(1) is not for version $version"

step "install into a throwaway root"
root="$work/root"
# dpkg wants root to set owners; as another user fakeroot pretends it.
dpkg=(dpkg)
[ "$(id -u)" -eq 0 ] || dpkg=(fakeroot dpkg --force-not-root)
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
"${dpkg[@]}" --root="$root" --force-depends -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
"${dpkg[@]}" --root="$root" -s murkwell | grep -qx 'Status: install ok installed' || fail "not installed"

step "installed bundles give the build tree's output"
# JUCE's hosting code needs no display for an offline render; give it a
# virtual one anyway when none is set, as a plug-in may ask for one on load.
run=()
[ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null && run=(xvfb-run -a)
"$render" --make-demo "$work/demo.wav" >/dev/null
settings=(--bottom 0.6 --warm 0.4 --bottom-on --warm-on)
for bundle in vst3/Murkwell.vst3 lv2/Murkwell.lv2; do
    fmt="${bundle%%/*}"
    built="$artefacts/${fmt^^}/${bundle#*/}"
    "${run[@]}" "$render" "$work/demo.wav" "$work/installed-$fmt.wav" "${settings[@]}" \
        --plugin "$root/usr/lib/$bundle" >/dev/null || fail "installed $fmt bundle does not render"
    "${run[@]}" "$render" "$work/demo.wav" "$work/built-$fmt.wav" "${settings[@]}" \
        --plugin "$built" >/dev/null || fail "built $fmt bundle does not render"
    cmp "$work/installed-$fmt.wav" "$work/built-$fmt.wav" || fail "installed $fmt output differs from the built one"
    # the effect did something: a bundle passing audio through unchanged fails here
    if cmp -s "$work/demo.wav" "$work/installed-$fmt.wav"; then fail "$fmt output equals the input"; fi
    echo "   $fmt: identical output"
done

step "lv2ls / lv2info find the installed LV2"
# the URI is the subject of the manifest's "a lv2:Plugin" statement
uri="$(awk '/^[[:space:]]*a lv2:Plugin/ { gsub(/[<>]/, "", prev); print prev; exit } { prev = $1 }' \
        "$root/usr/lib/lv2/Murkwell.lv2/manifest.ttl")"
[ -n "$uri" ] || fail "no plug-in URI in manifest.ttl"
LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
LV2_PATH="$root/usr/lib/lv2" lv2info "$uri" > "$work/lv2info.txt" || fail "lv2info $uri"
grep -qF "$root/usr/lib/lv2/Murkwell.lv2/libMurkwell.so" "$work/lv2info.txt" || fail "lv2info shows another binary"
echo "   $uri"

step "installed renderer"
[ "$("$root/usr/bin/murkwell-render" --version)" = "murkwell-render $version" ] || fail "installed murkwell-render --version"

step "purge leaves nothing behind"
"${dpkg[@]}" --root="$root" --purge murkwell > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
left="$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')"
[ -z "$left" ] || fail "left after purge: $left"
if ls "$root/var/lib/dpkg/info" | grep -q '^murkwell\.'; then fail "dpkg still holds murkwell's records"; fi
"${dpkg[@]}" --root="$root" -s murkwell >/dev/null 2>&1 && fail "murkwell still known to dpkg after purge"

echo "OK: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
