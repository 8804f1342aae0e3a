#!/usr/bin/env bash
# Builds the Debian package murkwell from the artefacts of an existing Release
# build tree: make-deb.sh BUILD_DIR OUT_DIR  (writes OUT_DIR/murkwell_VERSION_ARCH.deb)
#
# Why staging with dpkg's own tools rather than a debian/ folder or CPack: the
# binaries are already built (and tested) in the build tree, so packaging them
# must not compile a second time; dpkg-shlibdeps still computes Depends from the
# binaries, dpkg-gencontrol writes the control file from packaging/debian/control
# and dpkg-deb --root-owner-group builds the archive without fakeroot. Lintian
# accepts the result (see scripts/check-deb-package.sh).
set -euo pipefail

usage="usage: make-deb.sh BUILD_DIR OUT_DIR"
if [ $# -ne 2 ] || [[ "$1" == -* ]] || [[ "$2" == -* ]]; then
    echo "$usage" >&2
    exit 2
fi
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pkgdata="$top/packaging/debian"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"

artefacts="$build/Murkwell_artefacts/Release"
vst3="$artefacts/VST3/Murkwell.vst3"
lv2="$artefacts/LV2/Murkwell.lv2"
standalone="$artefacts/Standalone/Murkwell"
render="$build/tools/render/murkwell-render"
for f in "$vst3" "$lv2" "$standalone" "$render"; do
    [ -e "$f" ] || { echo "make-deb.sh: $f is missing: build Release first (scripts/build.sh)" >&2; exit 1; }
done

# The version is the CMake project version; a build tree of another version
# (an old build next to a newer checkout) is refused rather than mislabelled.
version="$(sed -n 's/^project(Murkwell VERSION \([0-9][0-9.]*\).*/\1/p' "$top/CMakeLists.txt")"
[ -n "$version" ] || { echo "make-deb.sh: no project(Murkwell VERSION ...) in CMakeLists.txt" >&2; exit 1; }
built_version="$("$render" --version | awk '{print $NF}')"
if [ "$built_version" != "$version" ]; then
    echo "make-deb.sh: the build tree is version $built_version, the sources are $version: rebuild first" >&2
    exit 1
fi
arch="$(dpkg --print-architecture)"

# Dates inside the package (changelog, manual page) come from the last commit,
# so the same sources give the same package.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The package tree sits where dpkg-shlibdeps expects it: debian/<package>/.
root="$work/debian/murkwell"
umask 022

# --- files -------------------------------------------------------------------
install -d "$root/usr/bin" "$root/usr/lib/vst3" "$root/usr/lib/lv2" \
    "$root/usr/share/applications" "$root/usr/share/man/man1" "$root/usr/share/doc/murkwell"
cp -R "$vst3" "$root/usr/lib/vst3/"
cp -R "$lv2" "$root/usr/lib/lv2/"
install -m 0755 "$standalone" "$root/usr/bin/Murkwell"
install -m 0755 "$render" "$root/usr/bin/murkwell-render"
install -m 0644 "$pkgdata/murkwell.desktop" "$root/usr/share/applications/murkwell.desktop"
install -m 0644 "$pkgdata/copyright" "$root/usr/share/doc/murkwell/copyright"
# Debian's python3 on purpose: it has the numpy and PIL the drawing needs.
/usr/bin/python3 "$top/tools/artwork/make_artwork.py" --icons "$root/usr/share/icons/hicolor" >/dev/null

# Plug-in objects are loaded, not run: 0644 like every shared object in Debian.
find "$root/usr/lib" -type f -exec chmod 0644 {} +
strip_args=(--remove-section=.comment --remove-section=.note --strip-unneeded)
strip "${strip_args[@]}" "$root/usr/bin/Murkwell" "$root/usr/bin/murkwell-render"
find "$root/usr/lib" -type f -name '*.so' -exec strip "${strip_args[@]}" {} +

# Manual pages: the Standalone's written by hand, the renderer's generated from
# its own --help and --version so the two cannot drift apart.
gzip -9n -c "$pkgdata/Murkwell.1" > "$root/usr/share/man/man1/Murkwell.1.gz"
help2man --no-info --no-discard-stderr --section=1 --manual="User Commands" \
    --include="$pkgdata/murkwell-render.h2m" "$render" \
    | gzip -9n > "$root/usr/share/man/man1/murkwell-render.1.gz"

# One changelog entry per package version, written from the CMake version.
cat > "$work/debian/changelog" <<EOF
murkwell ($version) unstable; urgency=medium

  * Murkwell $version, packaged from the project's Release build.

 -- Murkwell Audio <support@murkwell.example.com>  $(date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
gzip -9n -c "$work/debian/changelog" > "$root/usr/share/doc/murkwell/changelog.Debian.gz"

chmod -R u=rwX,go=rX "$root"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
chmod 0755 "$root/usr/bin/Murkwell" "$root/usr/bin/murkwell-render"

# --- control -----------------------------------------------------------------
# dpkg-shlibdeps and dpkg-gencontrol work on a source-package layout: give them
# one in the scratch folder, holding only the control template and changelog.
cp "$pkgdata/control" "$work/debian/control"
(
    cd "$work"
    tree=debian/murkwell
    elf=("$tree/usr/bin/Murkwell" "$tree/usr/bin/murkwell-render")
    while IFS= read -r -d '' so; do elf+=("$so"); done < <(find "$tree/usr/lib" -name '*.so' -print0 | sort -z)
    mkdir -p "$tree/DEBIAN"     # marks the package root for dpkg-shlibdeps
    dpkg-shlibdeps -Tdebian/substvars "${elf[@]}"
    dpkg-gencontrol -pmurkwell -v"$version" -Tdebian/substvars -P"$tree" -fdebian/files
)
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb="$out/murkwell_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
