#!/usr/bin/env bash
# Builds the saved-state fuzzer with clang (libFuzzer + ASan + UBSan) in its own
# tree and runs it for a bounded number of inputs from a fixed seed (inputs as the
# first argument, default 2000000; a hang fails after 10 s). The seed fixes the
# mutations, not the whole run: coverage also depends on addresses.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-fuzz"
runs="${1:-2000000}"

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURKWELL_FUZZ_ONLY=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
fuzzer="$(find "$build" -type f -name state_fuzzer -perm -u+x | head -n 1)"

corpus="$build/corpus"
mkdir -p "$corpus"
printf 'VC2!\x7a\x00\x00\x00<?xml version="1.0" encoding="UTF-8"?> <MYPLUGINSETTINGS mwEnableBottom="1" mwEnableWarm="0" mwBottom="0.0" mwWarm="0.0"/>\x00' > "$corpus/default"
"$fuzzer" -runs="$runs" -seed=1 -timeout=10 -max_total_time=600 -max_len=4096 -print_final_stats=1 "$corpus"
