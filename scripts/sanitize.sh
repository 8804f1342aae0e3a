#!/usr/bin/env bash
# The test suite under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency tests and a process ending with an update check stalled under
# ThreadSanitizer, each in a build tree of its own.
# Any sanitizer report fails the run.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$top/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$top/tests/sanitizers/tsan.supp"

run_tree () {
    local name="$1" sanitizers="$2"; shift 2
    local build="$top/build-$name"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURKWELL_SANITIZERS="$sanitizers" \
        -DMURKWELL_REQUIRE_TESTS=ON >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target "$@"
    for target in "$@"; do
        echo "== $target under $sanitizers"
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/$target" --gtest_brief=1
    done
}

# The long run shrinks to a few minutes of audio: the sanitizers are slow.
export MURKWELL_LONG_RUN_HOURS="${MURKWELL_LONG_RUN_HOURS:-0.05}"
asan_tests=(dsp_tests processor_tests editor_tests stress_tests stalled_check_at_exit)
[ $# -le 1 ] || { echo "usage: scripts/sanitize.sh [asan|tsan|all]" >&2; exit 2; }
case "${1:-all}" in
    asan) run_tree asan address,undefined "${asan_tests[@]}" ;;
    tsan) run_tree tsan thread concurrency_tests stalled_check_at_exit ;;
    all)
        run_tree asan address,undefined "${asan_tests[@]}"
        run_tree tsan thread concurrency_tests stalled_check_at_exit ;;
    *) echo "sanitize.sh: unknown tree \"$1\" (asan, tsan or all)" >&2; exit 2 ;;
esac
