#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest, with a virtual
# X display for the editor tests. Works on a fresh machine: installs what is missing.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MURKWELL_BUILD_DIR:-$top/build}"

"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 "$@" | tee "$build/ctest.log"

# Saved-state reader under libFuzzer with ASan and UBSan, a fixed number of inputs.
"$top/scripts/fuzz.sh"

# The tests again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency test under ThreadSanitizer (trees of their own).
"$top/scripts/sanitize.sh"

# The suite's result once more, as the last line: "N passed, N failed".
summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$build/ctest.log" | tail -n 1)
failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
echo
echo "$((total - failed)) passed, $failed failed"
