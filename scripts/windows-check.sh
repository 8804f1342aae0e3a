#!/usr/bin/env bash
# The Windows VST3 under Wine, against the Linux build: cross-builds the VST3, the
# renderer and the host check tool for Windows (scripts/build-windows.sh), then
#   - renders the demo clip through the Windows VST3 and through the Linux VST3,
#     and compares the two (1e-9 at most);
#   - saves the state through the Windows VST3: the 131-byte block followed by the
#     VST3 wrapper's bypass record, byte for byte what the Linux VST3 saves;
#   - restores a block with other settings and reads the parameters back;
#   - opens and closes the editor and keeps a screenshot in the build tree.
# Needs the Linux build (scripts/build.sh) in build/ or $MURKWELL_BUILD_DIR. Runs on
# a virtual X display of its own.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux="${MURKWELL_BUILD_DIR:-$top/build}"
windows="${MURKWELL_WINDOWS_BUILD_DIR:-$top/build-windows}"
export MURKWELL_WINDOWS_BUILD_DIR="$windows"

if [ -z "${MURKWELL_WINDOWS_CHECK_DISPLAY:-}" ]; then
    "$top/scripts/install-deps.sh" "$top/scripts/windows-packages.txt"
    started=$SECONDS
    "$top/scripts/build-windows.sh" Murkwell_VST3 murkwell-render murkwell-plugin-check
    echo "-- Windows cross build: $((SECONDS - started)) s"
    MURKWELL_WINDOWS_CHECK_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

python=/usr/bin/python3 # Debian's, with numpy and PIL
linux_render="$linux/tools/render/murkwell-render"
linux_check="$linux/tools/plugincheck/murkwell-plugin-check"
linux_vst3="$linux/Murkwell_artefacts/Release/VST3/Murkwell.vst3"
for f in "$linux_render" "$linux_check" "$linux_vst3"; do
    [ -e "$f" ] || { echo "windows-check.sh: no $f: build for Linux first (scripts/build.sh)" >&2; exit 1; }
done

work="$windows/windows-check"
rm -rf "$work"
mkdir -p "$work"
# Windows programs get paths relative to the folder they run in (Wine maps / to Z:).
cd "$work"
win_vst3="../Murkwell_artefacts/Release/VST3/Murkwell.vst3"
win_render=../tools/render/murkwell-render.exe
win_check=../tools/plugincheck/murkwell-plugin-check.exe

export WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_run () { wine "$@" 2>&1 | stdbuf -oL tr -d '\r'; return "${PIPESTATUS[0]}"; }

failures=0
check () {
    local name="$1" started=$SECONDS
    shift
    if "$@"; then
        echo "ok: $name ($((SECONDS - started)) s)"
    else
        echo "FAILED: $name ($((SECONDS - started)) s)"
        failures=$((failures + 1))
    fi
}

start_wine () {
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
    [ -f "$WINEPREFIX/system.reg" ]
}

same_sound () {
    local settings=(--bottom 0.7 --warm 0.4 --warm-on)
    "$linux_render" --make-demo demo.wav >/dev/null &&
        "$linux_render" demo.wav linux.wav --plugin "$linux_vst3" "${settings[@]}" >/dev/null &&
        wine_run "$win_render" demo.wav windows.wav --plugin "$win_vst3" "${settings[@]}" >windows-render.txt &&
        "$python" - <<'EOF'
import sys, wave
import numpy as np

def samples(name):
    with wave.open(name) as w:
        assert w.getsampwidth() == 3, "expected 24-bit audio"
        raw = np.frombuffer(w.readframes(w.getnframes()), dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        ints = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        ints = np.where(ints >= 1 << 23, ints - (1 << 24), ints)
        return ints.astype(np.float64) / (1 << 23), (w.getnchannels(), w.getframerate(), w.getnframes())

linux, linux_format = samples("linux.wav")
windows, windows_format = samples("windows.wav")
source, _ = samples("demo.wav")
if linux_format != windows_format:
    sys.exit(f"formats differ: Linux {linux_format}, Windows {windows_format}")
worst = float(np.max(np.abs(linux - windows)))
changed = float(np.max(np.abs(linux - source)))
print(f"  demo clip {windows_format[2]} frames: Windows against Linux at most {worst:.3g}"
      f" (the effect itself moves samples by up to {changed:.3g})")
sys.exit(0 if worst <= 1e-9 and changed > 1e-3 else 1)
EOF
}

same_state () {
    "$linux_render" --save-state default.bin >/dev/null &&
        "$linux_check" "$linux_vst3" save-state linux-state.bin >/dev/null &&
        wine_run "$win_check" "$win_vst3" save-state windows-state.bin >/dev/null &&
        "$python" - <<'EOF'
import struct, sys

block = open("default.bin", "rb").read()
windows = open("windows-state.bin", "rb").read()
linux = open("linux-state.bin", "rb").read()
magic = b"JUCEPrivateData"
problems = []
if len(block) != 131:
    problems.append(f"the renderer's default block has {len(block)} bytes")
if windows[:131] != block:
    problems.append("the first 131 bytes are not the default block")
tail = windows[131:]
# The wrapper's record: eight zero bytes, the record, its size, the magic word.
if not (tail.startswith(bytes(8)) and tail.endswith(magic) and len(tail) >= 8 + 8 + len(magic)):
    problems.append("no bypass record after the block")
else:
    record = tail[8:-8 - len(magic)]
    (size,) = struct.unpack("<q", tail[-8 - len(magic):-len(magic)])
    if size != len(record) or b"Bypass" not in record:
        problems.append(f"the bypass record is malformed ({len(record)} bytes, size field {size})")
if windows != linux:
    problems.append(f"differs from the Linux VST3's state ({len(windows)} against {len(linux)} bytes)")
print(f"  saved {len(windows)} bytes: the 131-byte block and a {len(tail)}-byte bypass record")
for p in problems:
    print("  " + p)
sys.exit(1 if problems else 0)
EOF
}

restores_state () {
    "$linux_render" --save-state custom.bin --bottom 0.3 --warm 0.7 --bottom-off --warm-on >/dev/null &&
        wine_run "$win_check" "$win_vst3" load-state custom.bin >windows-params.txt &&
        "$linux_check" "$linux_vst3" load-state custom.bin >linux-params.txt &&
        printf 'EnableBottom\t0.000000\nEnableWarm\t1.000000\nBottom\t0.300000\nWarm\t0.700000\nBypass\t0.000000\n' \
            >expected-params.txt &&
        diff expected-params.txt windows-params.txt && diff linux-params.txt windows-params.txt &&
        sed 's/^/  /' windows-params.txt
}

editor_opens () {
    rm -f editor-done editor.txt
    wine_run "$win_check" "$win_vst3" editor editor-done >editor.txt &
    local pid=$! i
    for i in $(seq 300); do
        grep -q '^open' editor.txt 2>/dev/null && break
        sleep 0.2
    done
    local bounds
    bounds="$(grep '^open' editor.txt | cut -d' ' -f2- || true)"
    [ -n "$bounds" ] && "$python" - "$bounds" <<'EOF'
import sys
from PIL import ImageGrab
x, y, w, h = map(int, sys.argv[1].split())
shot = ImageGrab.grab(xdisplay=None).crop((x, y, x + w, y + h))
shot.save("editor.png")
colours = shot.getcolors(1 << 20) or []
print(f"  editor {w}x{h} at {x},{y}, {len(colours)} colours: editor.png")
sys.exit(0 if w > 100 and h > 100 and len(colours) > 16 else 1)
EOF
    local grabbed=$?
    touch editor-done
    wait "$pid"
    local closed=$?
    grep -q '^closed' editor.txt && [ "$grabbed" -eq 0 ] && [ "$closed" -eq 0 ]
}

check "Wine prefix" start_wine
check "demo clip through the Windows VST3 sounds as through the Linux VST3" same_sound
check "state saved through the Windows VST3" same_state
check "state restored through the Windows VST3" restores_state
check "editor opens and closes under Wine" editor_opens
wineserver --kill || true
echo "Windows check files: $work"
[ "$failures" -eq 0 ]
