#!/usr/bin/env bash
# Builds the saved-state fuzzer with clang (libFuzzer + ASan + UBSan) in its own
# tree, replays every input that ever failed (tests/fuzz/corpus), then fuzzes for
# a bounded number of inputs from a fixed seed (default 2000000; a hang fails after
# 10 s). The seed fixes the mutations, not the whole run: coverage also depends on
# addresses. A new failing input is written to tests/fuzz/corpus, to be kept; the
# corpus also seeds every run, beside a fresh instance's saved block.
#
#   scripts/fuzz.sh [INPUTS]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-fuzz"

runs=2000000
case $# in
    0) ;;
    1) [[ "$1" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: the number of inputs must be a whole number, not \"$1\"" >&2; exit 2; }
       runs="$1" ;;
    *) echo "usage: scripts/fuzz.sh [INPUTS]" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURKWELL_FUZZ_ONLY=ON \
    -DMURKWELL_REQUIRE_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target state_fuzzer state_block_writer >/dev/null
fuzzer="$build/tests/fuzz/state_fuzzer"

kept="$top/tests/fuzz/corpus"
mkdir -p "$kept"
mapfile -t known < <(find "$kept" -type f ! -name '.*' | sort)
if [ ${#known[@]} -gt 0 ]; then
    echo "Replaying ${#known[@]} input(s) that failed before"
    "$fuzzer" "${known[@]}"
fi

# The seed: what a fresh instance saves.
corpus="$build/corpus"
mkdir -p "$corpus"
"$build/tests/fuzz/state_block_writer" "$corpus/default"

"$fuzzer" -runs="$runs" -seed=1 -timeout=10 -max_total_time=900 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$kept/" "$corpus" "$kept"
