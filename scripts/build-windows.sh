#!/usr/bin/env bash
# Cross-builds the Windows x86-64 VST3 and its installer with Debian's mingw-w64,
# JUCE 7 and NSIS, in build-windows/ (or $MURKWELL_WINDOWS_BUILD_DIR), and prints
# where they are.
#   scripts/build-windows.sh [TARGET...]   (default: Murkwell_VST3 Murkwell_Installer)
# Installs what it needs (scripts/windows-packages.txt). Debian's JUCE is built
# without JUCE's own zlib, PNG and JPEG code, so Windows needs all three: zlib is
# packaged for mingw, libpng and libjpeg-turbo are cross-built once from Debian's
# own source packages and kept in the build tree.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MURKWELL_WINDOWS_BUILD_DIR:-$top/build-windows}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(Murkwell_VST3 Murkwell_Installer)
triple=x86_64-w64-mingw32
toolchain="$top/cmake/MingwW64Toolchain.cmake"

"$top/scripts/install-deps.sh" "$top/scripts/packages.txt"
"$top/scripts/install-deps.sh" "$top/scripts/windows-packages.txt"

prefix="$build/image-libs"
sources="$build/image-libs-src"

# apt-get source through a private apt setup: deb-src entries for the archives
# this machine already uses, with lists of their own, so that the system's apt
# configuration is left as it was. Where the security archive serves no sources,
# the release's own are taken.
write_source_entries () {
    local apt="$1" skip="$2"
    rm -rf "$apt/sources.list.d" "$apt/lists"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    : >"$apt/sources.list"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v RS= -v ORS='\n\n' -v skip="$skip" '$0 !~ skip' "$f" |
            sed -E 's/^Types:.*/Types: deb-src/' >"$apt/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        grep -E '^deb ' "$f" | grep -Ev "$skip" | sed -E 's/^deb /deb-src /' >>"$apt/sources.list" || true
    done
}

fetch_sources () {
    local apt="$sources/apt"
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=$(id -un)"
        -o "Debug::NoLocking=1")
    for skip in '^$' 'security'; do
        write_source_entries "$apt" "$skip"
        apt-get "${options[@]}" update -qq &&
            (cd "$sources" && apt-get "${options[@]}" source -qq libpng1.6 libjpeg-turbo >/dev/null) && return 0
        echo "(trying again without the security archive's sources)"
    done
    return 1
}

cross_cmake () {
    local src="$1" out="$2"
    shift 2
    cmake -S "$src" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" "$@" >/dev/null
    cmake --build "$out" --parallel "$(nproc)" >/dev/null
    cmake --install "$out" >/dev/null
}

build_image_libs () {
    echo "Cross-building libpng and libjpeg-turbo from Debian's sources (once)"
    rm -rf "$sources" "$prefix"
    mkdir -p "$sources"
    fetch_sources
    local png jpeg
    png="$(find "$sources" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)"
    jpeg="$(find "$sources" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)"
    [ -n "$png" ] && [ -n "$jpeg" ] || { echo "build-windows.sh: apt-get source gave no libpng or libjpeg-turbo" >&2; exit 1; }

    cross_cmake "$png" "$sources/png-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_INCLUDE_DIR="/usr/$triple/include" -DZLIB_LIBRARY="/usr/$triple/lib/libz.a"
    cross_cmake "$jpeg" "$sources/jpeg-build" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF
    # JUCE compiles the JPEG code with JPEG_INTERNALS, which needs jpegint.h; and
    # mingw's headers never declare the `boolean` that jconfig.h leaves to them.
    cp "$jpeg/jpegint.h" "$prefix/include/"
    sed -i -E '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef __RPCNDR_H__/d;/^#endif/d}' "$prefix/include/jconfig.h"
    grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h" ||
        { echo "build-windows.sh: jconfig.h has no boolean typedef to free" >&2; exit 1; }
    touch "$prefix/.complete"
}

[ -f "$prefix/.complete" ] || build_image_libs

juce_dir="$(dirname "$(find /usr/lib -path '*/cmake/JUCE-7*/JUCEConfig.cmake' | head -n 1)")"
[ -n "$juce_dir" ] && [ "$juce_dir" != . ] || { echo "build-windows.sh: no JUCE 7 CMake package found" >&2; exit 1; }

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig:/usr/$triple/lib/pkgconfig"
export PKG_CONFIG_PATH=""
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DMURKWELL_WINDOWS_PREFIX="$prefix" -DJUCE_DIR="$juce_dir" -DMURKWELL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

artefacts="$build/Murkwell_artefacts/Release/VST3"
echo "Windows VST3 bundle: $artefacts/Murkwell.vst3"
for installer in "$artefacts"/Murkwell-*-Windows-x64-Setup.exe; do
    if [ -f "$installer" ]; then
        echo "Windows installer: $installer (run it on Windows; /S installs silently)"
    fi
done
