#include "VectorMath.h"

#include <cstring>

// The wide vectors below only ever travel inside functions compiled for AVX2 or
// AVX-512, so the calling convention GCC warns about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace murkwell::core
{
namespace
{
template <bool isExp>
void mapScalar (const double* x, double* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = isExp ? std::exp (x[i]) : std::log (x[i]);
}

#if MURKWELL_VECTOR_MATH
// In place: a vector wider than SSE's never passes by value through a function
// compiled without AVX.
template <typename V, bool isExp>
MURKWELL_ALWAYS_INLINE void apply (V& x) noexcept
{
    if constexpr (isExp)
        x = lanes::expLanes (x);
    else
        x = lanes::logLanes (x);
}

// Whole vectors, then a last partial one padded with a value the function takes
// without a fault.
template <typename V, bool isExp>
MURKWELL_ALWAYS_INLINE void mapLanes (const double* x, double* y, int n) noexcept
{
    constexpr int width = static_cast<int> (sizeof (V) / sizeof (double));

    int i = 0;
    for (; i + width <= n; i += width)
    {
        V v;
        std::memcpy (&v, x + i, sizeof (v));
        apply<V, isExp> (v);
        std::memcpy (y + i, &v, sizeof (v));
    }
    if (i < n)
    {
        const auto rest = static_cast<std::size_t> (n - i) * sizeof (double);
        V v = V{} + (isExp ? 0.0 : 1.0);
        std::memcpy (&v, x + i, rest);
        apply<V, isExp> (v);
        std::memcpy (y + i, &v, rest);
    }
}

template <bool isExp>
void mapTwoLanes (const double* x, double* y, int n) noexcept
{
    mapLanes<Pair, isExp> (x, y, n);
}
#endif

#if MURKWELL_WIDE_LANES
// Only ever called after widestMathPath() found the instructions.
using Four = double __attribute__ ((vector_size (32)));
using Eight = double __attribute__ ((vector_size (64)));

template <bool isExp>
__attribute__ ((target ("avx2"))) void mapFourLanes (const double* x, double* y, int n) noexcept
{
    mapLanes<Four, isExp> (x, y, n);
}

template <bool isExp>
__attribute__ ((target ("avx512f,avx512vl,avx512dq"))) void mapEightLanes (const double* x, double* y, int n) noexcept
{
    mapLanes<Eight, isExp> (x, y, n);
}
#endif

template <bool isExp>
void mapArray (CDSP::MathPath path, const double* x, double* y, int n) noexcept
{
    switch (path)
    {
#if MURKWELL_WIDE_LANES
        case CDSP::MathPath::eightLane:
            mapEightLanes<isExp> (x, y, n);
            return;
        case CDSP::MathPath::fourLane:
            mapFourLanes<isExp> (x, y, n);
            return;
#endif
#if MURKWELL_VECTOR_MATH
        case CDSP::MathPath::twoLane:
            mapTwoLanes<isExp> (x, y, n);
            return;
#endif
        default:
            mapScalar<isExp> (x, y, n);
            return;
    }
}
} // namespace

void expArray (CDSP::MathPath path, const double* x, double* y, int n) noexcept
{
    mapArray<true> (path, x, y, n);
}

void logArray (CDSP::MathPath path, const double* x, double* y, int n) noexcept
{
    mapArray<false> (path, x, y, n);
}
} // namespace murkwell::core

CDSP::MathPath CDSP::widestMathPath() noexcept
{
#if MURKWELL_WIDE_LANES
    __builtin_cpu_init();
    // The eight-lane passes are compiled for these three (see BlockPasses::eightLane).
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") &&
        __builtin_cpu_supports ("avx512dq"))
        return MathPath::eightLane;
    if (__builtin_cpu_supports ("avx2"))
        return MathPath::fourLane;
    return MathPath::twoLane;
#elif MURKWELL_VECTOR_MATH
    return MathPath::twoLane;
#else
    return MathPath::scalar;
#endif
}

void CDSP::setMathPath (MathPath wanted) noexcept
{
    const MathPath widest = widestMathPath();
    math = static_cast<int> (wanted) <= static_cast<int> (widest) ? wanted : widest;
}
