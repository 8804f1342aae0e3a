#!/usr/bin/env bash
# Builds everything and runs every check, in order: the test suite through CTest
# (editor tests on a virtual X display), the core with portable math, the
# saved-state fuzzer, the tests under AddressSanitizer + UndefinedBehaviorSanitizer
# and ThreadSanitizer, the Debian package, and the Windows VST3 cross-built and run
# under Wine against the Linux build (scripts/windows-check.sh). Works on a fresh
# machine: installs what is missing. Every stage runs even when an earlier one failed; the last line
# counts the CTest tests and the later stages: "N passed, N failed". Arguments go
# to CTest (-R State runs only some of its tests; every later stage still runs).
set -uo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MURKWELL_BUILD_DIR:-$top/build}"
export MURKWELL_BUILD_DIR="$build"

passed=0
failed=0
failures=()

# Runs one stage and counts it.
stage () {
    local name="$1"
    shift
    echo
    echo "== $name"
    local started=$SECONDS
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
    fi
    echo "-- $name: $((SECONDS - started)) s"
}

# The suite counts test by test.
run_ctest () {
    local log="$build/ctest.log" started=$SECONDS
    rm -f "$log"
    echo
    echo "== test suite"
    (cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --output-on-failure --timeout 600 --parallel "$(nproc)" "$@") | tee "$log"
    echo "-- test suite: $((SECONDS - started)) s"
    local summary
    summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$summary" ]; then
        failed=$((failed + 1))
        failures+=("test suite (did not run)")
        return
    fi
    local ctest_failed ctest_total
    ctest_failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    ctest_total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
    passed=$((passed + ctest_total - ctest_failed))
    failed=$((failed + ctest_failed))
    [ "$ctest_failed" -eq 0 ] || failures+=("test suite: $ctest_failed test(s)")
}

package_and_check () {
    "$top/scripts/make-deb.sh" "$build" "$build/package" &&
        "$top/scripts/check-deb-package.sh" "$(ls "$build"/package/murkwell_*.deb | head -n 1)" "$build"
}

if ! "$top/scripts/install-deps.sh"; then
    echo "Could not install the packages the build needs." >&2
    exit 1
fi
stage "build" "$top/scripts/build.sh"
run_ctest "$@"
stage "core with portable math" "$top/scripts/dsp-portable-check.sh"
stage "saved-state fuzzer" "$top/scripts/fuzz.sh"
stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer" "$top/scripts/sanitize.sh" asan
stage "concurrency under ThreadSanitizer" "$top/scripts/sanitize.sh" tsan
stage "Debian package" package_and_check
stage "Windows VST3 under Wine" "$top/scripts/windows-check.sh"

echo
for f in "${failures[@]}"; do
    echo "FAILED: $f"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
