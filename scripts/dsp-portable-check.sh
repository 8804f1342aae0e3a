#!/usr/bin/env bash
# The DSP core with the C++ library's exp and log only (MURKWELL_PORTABLE_MATH: none
# of its own vector routines, no vector width chosen at run time), as a compiler
# without vector extensions would build it. Configures build-portable/, builds only
# dsp_tests and runs it; the equivalence tests hold the core to the literal formulas
# on this path too.
# MURKWELL_JOBS sets the build's parallelism (default: every core).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-portable"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMURKWELL_PORTABLE_MATH=ON -DMURKWELL_REQUIRE_TESTS=ON >/dev/null
cmake --build "$build" --target dsp_tests --parallel "${MURKWELL_JOBS:-$(nproc)}"
echo "== dsp_tests with portable math"
"$build/tests/dsp_tests" --gtest_brief=1
