#!/usr/bin/env bash
# The Windows VST3 under Wine, against the Linux build: cross-builds the VST3, its
# installer, a build of it for the update checks, the renderer and the host check
# tool for Windows (scripts/build-windows.sh), then
#   - renders the demo clip through the Windows VST3 and through the Linux VST3,
#     and compares the two (1e-9 at most);
#   - saves the state through the Windows VST3: the 131-byte block followed by the
#     VST3 wrapper's bypass record, byte for byte what the Linux VST3 saves;
#   - restores a block with other settings and reads the parameters back;
#   - opens and closes the editor and keeps a screenshot in the build tree;
#   - reads what the window shows from screenshots: a fresh instance, a restored
#     one, a switch clicked, a value the host changed;
#   - installs over an older version silently, checks the files and the entry,
#     renders through the installed bundle, uninstalls and checks nothing is left;
#   - the update check against a server on 127.0.0.1: the badge for each answer;
#   - closing, deleting, unloading and exiting while a check waits on a silent server;
#   - the about box for a ja-JP user, with and without a Japanese face.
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
    "$top/scripts/build-windows.sh" Murkwell_VST3 Murkwell_Installer MurkwellLoopback_VST3 murkwell-render \
        murkwell-plugin-check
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
# The same plug-in, built to ask the update endpoint named in its environment.
win_loopback_vst3="../MurkwellLoopback_artefacts/Release/VST3/Murkwell.vst3"
tools="$top/tools/plugincheck"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt")"
installer="$windows/Murkwell_artefacts/Release/VST3/Murkwell-$version-Windows-x64-Setup.exe"

export WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Wine server is kept running during the check (start_wine); it ends with it.
trap 'wineserver --kill 2>/dev/null || true' EXIT
# Requests stay on this machine, whatever proxy the caller has set.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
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

# One server and one set of Wine's own processes for the checks that follow: a
# program then starts at once, and its process ends when it does (without, Wine
# takes 2 s after the last program to wind its own processes down). Wine's own
# processes start with the first program and keep its output open: that one
# writes to no pipe, or whatever reads the pipe would wait for them.
start_wine_session () {
    wineserver --kill >/dev/null 2>&1 || true
    wineserver --wait
    wineserver --persistent >/dev/null 2>&1
    wine reg query 'HKCU\Software\Wine\X11 Driver' >/dev/null 2>&1 || true
}

start_wine () {
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
    # No window manager runs on the virtual display: Wine must not wait for one
    # (2 s for each window it hides) before it destroys a window.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
        start_wine_session && [ -f "$WINEPREFIX/system.reg" ]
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

# The check tool's window steps (tools/plugincheck/WindowSteps.h) in the background,
# their output in NAME.txt; a pause ends when the script creates the file it names.
start_window () { # NAME BUNDLE STEP...
    local name="$1" bundle="$2"
    shift 2
    rm -f "$name.txt"
    wine_run "$win_check" "$bundle" window . "$@" >"$name.txt" &
    window_pid=$!
}

# Prints the first line of NAME.txt that begins with WORDS, once there is one
# (60 s at most, or until the tool has ended).
await_line () { # NAME WORDS
    for _ in $(seq 3000); do
        grep -m 1 "^$2" "$1.txt" 2>/dev/null && return 0
        kill -0 "$window_pid" 2>/dev/null || break
        sleep 0.02
    done
    grep -m 1 "^$2" "$1.txt" 2>/dev/null
}

# Ends the tool's remaining pauses and waits for it; fails if it did.
finish_window () { # PAUSE...
    touch "$@"
    wait "$window_pid"
}

# Grabs the editor (BOUNDS from its "open" line) into NAME.png and checks what it
# shows (tools/plugincheck/editor_pixels.py), again every 0.3 s for 3 s while it
# is not that yet: the window repaints every 50 ms, a busy machine may take longer.
shows () { # BOUNDS NAME EXPECTATION...
    local bounds="$1" name="$2" verdict
    shift 2
    for _ in $(seq 10); do
        sleep 0.3
        # shellcheck disable=SC2086 # the bounds are four numbers
        "$python" "$tools/editor_pixels.py" grab $bounds "$name.png" || return 1
        verdict="$("$python" "$tools/editor_pixels.py" check "$top/resources" "$name.png" "$@")" && break
    done
    echo "  $name.png:"
    echo "$verdict"
    "$python" "$tools/editor_pixels.py" check "$top/resources" "$name.png" "$@" >/dev/null
}

click () { # BOUNDS X Y: a left click at X,Y inside the editor, through the X display
    local x y
    read -r x y _ <<<"$1"
    xdotool mousemove $((x + $2)) $((y + $3)) click 1
}

editor_opens () {
    start_window editor "$win_vst3" open pause=editor-done close
    local bounds
    bounds="$(await_line editor open | cut -d' ' -f2-)"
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
    finish_window editor-done
    local closed=$?
    grep -q '^closed' editor.txt && [ "$grabbed" -eq 0 ] && [ "$closed" -eq 0 ]
}

# A fresh instance shows its defaults, a click on the Warm switch turns it (and
# its parameter) on, and a value the host sets moves the fader.
window_follows_clicks_and_host () {
    start_window live "$win_vst3" open pause=fresh pause=clicked set=Bottom=0.6 pause=host close
    local bounds shown
    bounds="$(await_line live open | cut -d' ' -f2-)" &&
        await_line live "pause fresh" >/dev/null &&
        shows "$bounds" fresh switch:Bottom=on switch:Warm=off fader:Bottom=0 fader:Warm=0 &&
        click "$bounds" $((268 + 41)) $((59 + 41)) &&
        shows "$bounds" clicked switch:Bottom=on switch:Warm=on fader:Bottom=0 fader:Warm=0 && touch fresh &&
        await_line live "pause clicked" | grep -q "EnableWarm=1.000" && touch clicked &&
        await_line live "pause host" | grep -q "Bottom=0.600" &&
        shows "$bounds" host switch:Bottom=on switch:Warm=on fader:Bottom=0.6 fader:Warm=0
    shown=$?
    finish_window fresh clicked host && [ "$shown" -eq 0 ]
}

window_shows_restored_state () {
    "$linux_render" --save-state window-state.bin --bottom 0.3 --warm 0.7 --bottom-off --warm-on >/dev/null || return 1
    start_window restored "$win_vst3" restore=window-state.bin open pause=restored close
    local bounds shown
    bounds="$(await_line restored open | cut -d' ' -f2-)" &&
        await_line restored "pause restored" >/dev/null &&
        shows "$bounds" restored switch:Bottom=off switch:Warm=on fader:Bottom=0.3 fader:Warm=0.7
    shown=$?
    finish_window restored && [ "$shown" -eq 0 ]
}

#------------------------------------------------------------------------------
# The installer

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Murkwell'
common_vst3="$WINEPREFIX/drive_c/Program Files/Common Files/VST3"
installed_binary="$common_vst3/Murkwell.vst3/Contents/x86_64-win/Murkwell.vst3"
uninstaller="$WINEPREFIX/drive_c/Program Files/Murkwell/Uninstall Murkwell.exe"

# Runs an installer silently; it returns when done.
install_silently () {
    wine_run "$1" /S >/dev/null
}

# An uninstaller hands over to a copy of itself and returns at once: the copy
# removes the uninstaller's folder last (30 s at most).
uninstall_silently () {
    wine_run "$1" /S >/dev/null || return 1
    for _ in $(seq 300); do
        [ -e "$(dirname "$1")" ] || return 0
        sleep 0.1
    done
    return 1
}

entry_value () { # NAME: a value of the uninstall entry, as Windows' own reg prints it
    wine_run reg query "$uninstall_key" /v "$1" | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

installs_over_older_and_uninstalls () {
    local older="$work/Murkwell-0.9.0-Windows-x64-Setup.exe" problems=0
    "$top/packaging/windows/make-installer.sh" 0.9.0 "$windows/Murkwell_artefacts/Release/VST3/Murkwell.vst3/Contents/x86_64-win/Murkwell.vst3" \
        "$windows/installer/Murkwell.ico" "$older" >/dev/null || return 1
    # Something of the user's beside it: another plug-in in the same folder.
    mkdir -p "$common_vst3/Other.vst3/Contents/x86_64-win"
    echo "not Murkwell's" >"$common_vst3/Other.vst3/Contents/x86_64-win/Other.vst3"

    install_silently "$older" && [ "$(entry_value DisplayVersion)" = 0.9.0 ] ||
        { echo "  the older version did not install"; return 1; }
    install_silently "$installer" || { echo "  the installer failed"; return 1; }
    echo "  installer: $(basename "$installer"), $(stat -c %s "$installer") bytes"

    cmp -s "$installed_binary" "$windows/Murkwell_artefacts/Release/VST3/Murkwell.vst3/Contents/x86_64-win/Murkwell.vst3" ||
        { echo "  the installed plug-in differs from the build"; problems=1; }
    [ "$(find "$common_vst3/Murkwell.vst3" -type f | wc -l)" -eq 1 ] ||
        { echo "  the installed bundle holds other files"; problems=1; }
    local size_kb=$(( $(stat -c %s "$installed_binary") / 1024 ))
    local name expected actual
    while IFS='|' read -r name expected; do
        actual="$(entry_value "$name")"
        echo "  $name: $actual"
        [ "$actual" = "$expected" ] || { echo "    expected: $expected"; problems=1; }
    done <<EOF
DisplayName|Murkwell (VST3)
DisplayVersion|$version
Publisher|Murkwell Audio
UninstallString|"C:\\Program Files\\Murkwell\\Uninstall Murkwell.exe"
DisplayIcon|C:\\Program Files\\Murkwell\\Uninstall Murkwell.exe,0
EstimatedSize|$(printf '0x%x' "$size_kb")
EOF
    [ "$(wine_run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
        grep -c 'DisplayName.*Murkwell')" -eq 1 ] || { echo "  not exactly one Murkwell entry"; problems=1; }

    # The installed bundle sounds exactly like the built one.
    [ -f demo.wav ] || "$linux_render" --make-demo demo.wav >/dev/null
    local settings=(--bottom 0.7 --warm 0.4 --warm-on)
    wine_run "$win_render" demo.wav built.wav --plugin "$win_vst3" "${settings[@]}" >/dev/null &&
        wine_run "$win_render" demo.wav installed.wav --plugin 'C:\Program Files\Common Files\VST3\Murkwell.vst3' \
            "${settings[@]}" >/dev/null && cmp -s built.wav installed.wav ||
        { echo "  the installed bundle does not render as the built one"; problems=1; }

    uninstall_silently "$uninstaller" || { echo "  the uninstaller failed"; problems=1; }
    local left
    for left in "$common_vst3/Murkwell.vst3" "$WINEPREFIX/drive_c/Program Files/Murkwell"; do
        [ ! -e "$left" ] || { echo "  left behind: ${left#"$WINEPREFIX/"}"; problems=1; }
    done
    wine_run reg query "$uninstall_key" >/dev/null 2>&1 && { echo "  the entry is left"; problems=1; }
    [ -f "$common_vst3/Other.vst3/Contents/x86_64-win/Other.vst3" ] ||
        { echo "  the uninstaller removed another plug-in"; problems=1; }
    rm -rf "$common_vst3/Other.vst3"
    # A fresh Wine session for the checks that follow: after the installers ran, a
    # program's process took a second longer to end.
    start_wine_session
    [ "$problems" -eq 0 ]
}

#------------------------------------------------------------------------------
# The update check, against a server on 127.0.0.1 (tools/plugincheck/update_server.py)

wait_for_lines () { # FILE COUNT: until FILE has COUNT lines (10 s at most)
    for _ in $(seq 200); do
        [ "$(wc -l <"$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0
        sleep 0.05
    done
    return 1
}

# Starts the server with an ANSWER for NAME; its port ends up in $server_port.
start_server () { # NAME ANSWER
    rm -f "$1.port"
    : >"$1.log"
    "$python" "$tools/update_server.py" "$2" "$1.port" "$1.log" 30 &
    server_pid=$!
    for _ in $(seq 100); do
        [ -f "$1.port" ] && server_port="$(cat "$1.port")" && return 0
        sleep 0.05
    done
    return 1
}

stop_server () {
    [ -z "${server_pid:-}" ] || kill "$server_pid" 2>/dev/null || true
    [ -z "${server_pid:-}" ] || wait "$server_pid" 2>/dev/null || true
    server_pid=""
}

unused_port () {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# One row of the table: the editor of the loopback build opens, the server sees
# REQUESTS requests (the first for this version), and the badge is as expected
# once the check has its answer (or, for a silent server, has given up on one).
update_case () { # ANSWER REQUESTS BADGE
    local answer="$1" requests="$2" badge="$3" name="update-${1//\//-}" bounds shown=1
    server_pid=""
    if [ "$answer" = nobody ]; then
        server_port="$(unused_port)"
        : >"$name.log"
    else
        start_server "$name" "$answer" || return 1
    fi
    MURKWELL_CHECK_UPDATE_ENDPOINT="http://127.0.0.1:$server_port/" \
        start_window "$name" "$win_loopback_vst3" open pause="$name" close
    echo "  $answer: $requests requests, badge $badge"
    if bounds="$(await_line "$name" open | cut -d' ' -f2-)" && await_line "$name" "pause $name" >/dev/null &&
        wait_for_lines "$name.log" "$requests"; then
        case "$answer" in
            silent) sleep 4 ;; # past the check's 3 s time-out
            nobody) sleep 1.5 ;;
            *) sleep 0.5 ;;
        esac
        [ "$requests" -eq 0 ] || [ "$(head -n 1 "$name.log")" = "/murkwell_update.php?v=$version" ] ||
            echo "    asked for $(head -n 1 "$name.log")"
        shows "$bounds" "$name" "badge=$badge" &&
            { [ "$requests" -eq 0 ] || [ "$(head -n 1 "$name.log")" = "/murkwell_update.php?v=$version" ]; } &&
            [ "$(wc -l <"$name.log")" -eq "$requests" ]
        shown=$?
    else
        echo "    the editor did not open, or the server saw $(wc -l <"$name.log") requests"
    fi
    finish_window "$name"
    local ended=$?
    stop_server
    [ "$shown" -eq 0 ] && [ "$ended" -eq 0 ]
}

# The same table as on Linux (tests/services/UpdateCheckTests.cpp).
update_badge_follows_answer () {
    local answer requests badge failed=0
    while read -r answer requests badge; do
        update_case "$answer" "$requests" "$badge" || failed=1
    done <<'EOF'
202 1 shown
200 1 hidden
204 1 hidden
404 1 hidden
500 1 hidden
202/5 6 shown
202/6 6 hidden
silent 1 hidden
nobody 0 hidden
EOF
    [ "$failed" -eq 0 ]
}

# Closing the window, deleting the instance, freeing the library and ending the
# process while the check waits on a server that never answers: each at once.
unload_and_exit_do_not_wait () {
    start_server unload silent || return 1
    MURKWELL_CHECK_UPDATE_ENDPOINT="http://127.0.0.1:$server_port/" \
        start_window unload "$win_loopback_vst3" open pause=asked close delete free
    local freed_at ended_at failed=0 step seconds
    await_line unload "pause asked" >/dev/null && wait_for_lines unload.log 1 || failed=1
    touch asked
    await_line unload freed >/dev/null || failed=1
    freed_at=$(date +%s.%N)
    wait "$window_pid" || failed=1
    ended_at=$(date +%s.%N)
    stop_server
    for step in closed deleted freed; do
        seconds="$(grep -m 1 "^$step " unload.txt | cut -d' ' -f2)"
        echo "  $step in ${seconds:-?} s"
        awk -v s="${seconds:-99}" 'BEGIN { exit !(s <= 0.5) }' || failed=1
    done
    seconds="$(awk -v a="$freed_at" -v b="$ended_at" 'BEGIN { printf "%.3f", b - a }')"
    echo "  process ended ${seconds} s after the library was freed"
    awk -v s="$seconds" 'BEGIN { exit !(s <= 0.5) }' || failed=1
    [ "$failed" -eq 0 ]
}

#------------------------------------------------------------------------------
# The about box for a Japanese user

# Wine takes the user's language from the locale it runs in: a ja_JP.UTF-8 locale
# of the check's own, so the machine needs none installed.
japanese_locale="$windows/locales"
make_japanese_locale () {
    [ -d "$japanese_locale/ja_JP.UTF-8" ] ||
        { mkdir -p "$japanese_locale" && localedef -i ja_JP -f UTF-8 "$japanese_locale/ja_JP.UTF-8"; }
}

# A Japanese face under a name the Windows language rule looks for (Wine has none).
japanese_face="$WINEPREFIX/drive_c/windows/Fonts/murkwell-check-meiryo-ui.ttf"
ipa_face=/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf

# Opens the about box from the name plate as a ja-JP user; NAME.txt gets the
# titles of the windows then on screen, NAME.png the screen.
open_about_box_in_japanese () { # NAME
    local name="$1" bounds shown
    LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LOCPATH="$japanese_locale" \
        start_window "$name" "$win_vst3" open pause="$name-plate" titles pause="$name" close
    bounds="$(await_line "$name" open | cut -d' ' -f2-)" && await_line "$name" "pause $name-plate" >/dev/null &&
        click "$bounds" $((99 + 120)) $((518 + 29)) && touch "$name-plate" &&
        await_line "$name" "pause $name" >/dev/null &&
        "$python" -c 'import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=None).save(sys.argv[1])' "$name.png"
    shown=$?
    finish_window "$name-plate" "$name" && [ "$shown" -eq 0 ] && sed -n 's/^window /  window: /p' "$name.txt"
}

about_box_for_japanese_user () { # NAME FACE(with|without) TITLE
    make_japanese_locale || return 1
    rm -f "$japanese_face"
    if [ "$2" = with ]; then
        "$python" "$tools/rename_font.py" "$ipa_face" "$japanese_face" "Meiryo UI" || return 1
    fi
    open_about_box_in_japanese "$1" && grep -qx "window $3" "$1.txt"
}

check "Wine prefix" start_wine
check "demo clip through the Windows VST3 sounds as through the Linux VST3" same_sound
check "state saved through the Windows VST3" same_state
check "state restored through the Windows VST3" restores_state
check "editor opens and closes under Wine" editor_opens
check "window shows a fresh instance, a clicked switch and the host's change" window_follows_clicks_and_host
check "window shows a restored state" window_shows_restored_state
check "installer: over an older version, files, entry, sound, uninstall" installs_over_older_and_uninstalls
check "update check: the badge for each answer of a loopback server" update_badge_follows_answer
check "close, delete, unload and exit while a check waits: each within 0.5 s" unload_and_exit_do_not_wait
check "about box for a ja-JP user without a Japanese face: English" \
    about_box_for_japanese_user about-no-face without "About Murkwell"
check "about box for a ja-JP user with a Japanese face: Japanese" \
    about_box_for_japanese_user about-japanese with "Murkwellについて"
rm -f "$japanese_face"
echo "Windows check files: $work"
[ "$failures" -eq 0 ]
