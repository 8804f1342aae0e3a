#pragma once

#include <cmath>

// What every part of the core computes with: its constants, the dB conversions, the
// followers and the soft-knee curve, the same formulas for the frame-by-frame and
// the block path.

#if defined(__GNUC__)
#define MURKWELL_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define MURKWELL_ALWAYS_INLINE inline
#endif

namespace murkwell::core
{
constexpr double pi = 3.14159265358979323846;
constexpr double ln10 = 2.30258509299404568402;
constexpr double lnOnePercent = -4.605170185988091; // ln 0.01
constexpr double flushLevel = 0.00000001;           // 1e-8, -160 dB
constexpr double floorDb = -160.0;

// Sub band 1.1 octaves and low-mid band 2.5 octaves wide: ln(2)/2 times the width.
constexpr double subWidthFactor = 0.3812309493079699;
constexpr double lowMidWidthFactor = 0.8664339756999316;

// 20·log10(x) through the natural logarithm, which is several times cheaper than
// log10 here. The levels only steer gains: a last-bit difference never reaches the
// filters or the level window, and a compressor detector it reaches forgets it
// again (a follower only ever shrinks a difference).
constexpr double dbPerNeper = 8.6858896380650365530; // 20 / ln 10

inline double decibels (double x) noexcept
{
    return dbPerNeper * std::log (x);
}

// dB gain to a linear factor.
inline double lin (double db) noexcept
{
    return std::exp (db / 20.0 * ln10);
}

// Two values side by side, one per channel or one per quantity.
using Pair = double __attribute__ ((vector_size (16)));

// Per-sample coefficient of a one-pole follower that closes 99 % of the distance to
// its target in `ms` milliseconds.
inline double timeConstant (double ms, double sampleRate) noexcept
{
    return std::exp (lnOnePercent / (ms * sampleRate * 0.001));
}

inline double follow (double level, double input, double riseCoeff, double fallCoeff) noexcept
{
    const double k = level < input ? riseCoeff : fallCoeff;
    return k * (level - input) + input;
}

// Gain (<= 0 dB) of the soft-knee curve for a detector level v.
inline double staticCurveGain (double v, double threshold, double ratio, double knee) noexcept
{
    if (v <= threshold - knee)
        return 0.0;

    double y;
    if (v > threshold + knee)
    {
        y = threshold + (v - threshold) / ratio;
    }
    else
    {
        const double d = v - threshold + knee;
        y = v + (1.0 / ratio - 1.0) * (d * d) / (4.0 * knee);
    }
    return y - v;
}
} // namespace murkwell::core
