#pragma once

#include "CoreMath.h"
#include "DSP.h"

// The core's logarithms and exponentials. They steer gains only, never the filters
// or the level window, and every path below stays within one ulp of the correctly
// rounded result (ExpLog.h): vectors of two lanes on every processor (SSE2, NEON),
// four or eight where the processor has AVX2 or AVX-512, chosen at run time. A
// build with MURKWELL_PORTABLE_MATH uses the C++ library's exp and log instead,
// one value at a time, as a compiler without vector extensions would have to.
#if defined(MURKWELL_PORTABLE_MATH)
#define MURKWELL_VECTOR_MATH 0
#else
#define MURKWELL_VECTOR_MATH 1
#endif

#if MURKWELL_VECTOR_MATH && (defined(__x86_64__) || defined(_M_X64))
#define MURKWELL_WIDE_LANES 1 // four and eight lanes, after a look at the processor
#else
#define MURKWELL_WIDE_LANES 0
#endif

#if MURKWELL_VECTOR_MATH
#include "ExpLog.h"
#endif

namespace murkwell::core
{
// Two logarithms or two exponentials in one go, for the frame-by-frame path.
MURKWELL_ALWAYS_INLINE Pair expPair (Pair x) noexcept
{
#if MURKWELL_VECTOR_MATH
    return lanes::expLanes (x);
#else
    return Pair{ std::exp (x[0]), std::exp (x[1]) };
#endif
}

MURKWELL_ALWAYS_INLINE Pair logPair (Pair x) noexcept
{
#if MURKWELL_VECTOR_MATH
    return lanes::logLanes (x);
#else
    return Pair{ std::log (x[0]), std::log (x[1]) };
#endif
}

// y = exp (x) or log (x) over an array, on the given path (see CDSP::MathPath). The
// values are independent, so the vector routines run at their throughput instead of
// waiting on one another as a per-frame chain does.
void expArray (CDSP::MathPath path, const double* x, double* y, int n) noexcept;
void logArray (CDSP::MathPath path, const double* x, double* y, int n) noexcept;
} // namespace murkwell::core
