#include "DSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__)
#define MURKWELL_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define MURKWELL_ALWAYS_INLINE inline
#endif

namespace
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

double decibels (double x) noexcept
{
    return dbPerNeper * std::log (x);
}

// dB gain to a linear factor.
double lin (double db) noexcept
{
    return std::exp (db / 20.0 * ln10);
}

// Two logarithms or two exponentials in one go. On x86-64 glibc this is the
// two-lane libmvec routine (within a few ulp of the scalar one). Like the levels
// above, what it computes steers gains only, never the filters or the level window.
using Pair = double __attribute__ ((vector_size (16)));

#if defined(__x86_64__) && defined(__GLIBC__) && defined(__SSE2__)
extern "C" Pair _ZGVbN2v_exp (Pair);
extern "C" Pair _ZGVbN2v_log (Pair);

MURKWELL_ALWAYS_INLINE Pair expPair (Pair x) noexcept
{
    return _ZGVbN2v_exp (x);
}
MURKWELL_ALWAYS_INLINE Pair logPair (Pair x) noexcept
{
    return _ZGVbN2v_log (x);
}
#else
inline Pair expPair (Pair x) noexcept
{
    return Pair{ std::exp (x[0]), std::exp (x[1]) };
}
inline Pair logPair (Pair x) noexcept
{
    return Pair{ std::log (x[0]), std::log (x[1]) };
}
#endif

// Per-sample coefficient of a one-pole follower that closes 99 % of the distance to
// its target in `ms` milliseconds.
double timeConstant (double ms, double sampleRate) noexcept
{
    return std::exp (lnOnePercent / (ms * sampleRate * 0.001));
}

double follow (double level, double input, double riseCoeff, double fallCoeff) noexcept
{
    const double k = level < input ? riseCoeff : fallCoeff;
    return k * (level - input) + input;
}

// Gain (<= 0 dB) of the soft-knee curve for a detector level v.
double staticCurveGain (double v, double threshold, double ratio, double knee) noexcept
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

struct Biquad
{
    double b0, b1, b2, a0, a1, a2;
};

Biquad bandPass (double sampleRate, double frequency, double widthFactor)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double c = std::cos (w);
    const double s = std::sin (w);
    const double alpha = s * std::sinh (widthFactor * w / s);
    return { alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}

Biquad highPass800 (double sampleRate)
{
    const double w = 2.0 * pi * 800.0 / sampleRate;
    const double c = std::cos (w);
    const double s = std::sin (w);
    const double alpha = s / 1.414;
    return { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}
} // namespace

std::int32_t CDSP::windowLengthFor (double sampleRate) noexcept
{
    const double entries = 0.4 * sampleRate;
    if (! (entries >= 1.0))
        return 1; // below 2.5 Hz (or not a rate at all): still one entry, never a division by zero
    return static_cast<std::int32_t> (std::min (entries, 100000000.0));
}

void CDSP::allocateWindow (double sampleRate)
{
    rmsLength = 0; // a failed allocation leaves no window; the next frame tries again
    const auto n = windowLengthFor (sampleRate);
    rmsWindow.assign (static_cast<std::size_t> (n), 0.0); // reuses the storage when it is large enough
    rmsLength = n;
    if (rmsIndex >= rmsLength)
        rmsIndex = 0;

    // The sum belongs to the entries it was built from; carried into a fresh, empty
    // window it could never be subtracted again and would inflate the RMS for good.
    rmsSum = 0.0;
}

void CDSP::reset (double sampleRate)
{
    std::memset (env, 0, sizeof (env));
    for (auto* table : { a0, a1, a2, b0, b1, b2 })
        std::fill (table, table + maxSections, 0.0);
    for (auto* memory : { x1, x2, y1, y2 })
        std::memset (memory, 0, sizeof (x1));

    rmsSum = 0.0;
    rmsIndex = 0;
    rate = {};
    amounts = {};

    windowRate = sampleRate;
    allocateWindow (sampleRate);
}

void CDSP::prepareRate (double sampleRate)
{
    rate.sampleRate = sampleRate;

    const double w = 2.0 * pi * 150.0 / sampleRate;
    rate.lpCos = std::cos (w);
    rate.lpSin = std::sin (w);
    b0[LP] = (1.0 - rate.lpCos) / 2.0;
    b1[LP] = 1.0 - rate.lpCos;
    b2[LP] = (1.0 - rate.lpCos) / 2.0;
    a1[LP] = -2.0 * rate.lpCos;

    const Biquad fixed[] = { bandPass (sampleRate, 56.0, subWidthFactor),
                             bandPass (sampleRate, 284.0, lowMidWidthFactor), highPass800 (sampleRate) };
    for (int i = 0; i < 3; ++i)
    {
        const int section = SUB + i;
        b0[section] = fixed[i].b0;
        b1[section] = fixed[i].b1;
        b2[section] = fixed[i].b2;
        a0[section] = fixed[i].a0;
        a1[section] = fixed[i].a1;
        a2[section] = fixed[i].a2;
    }

    rate.tcAttack15 = timeConstant (15.0, sampleRate);
    rate.tcAttack60 = timeConstant (60.0, sampleRate);
    rate.tcBandRise = rate.tcAttack60;
    rate.tcBandFall = timeConstant (250.0, sampleRate);
    rate.tcRelease350 = timeConstant (350.0, sampleRate);

    amounts.bottom = -1.0; // the low-pass depends on both the rate and Bottom
}

void CDSP::setLowPassResonance (double bottom)
{
    const double q = 0.707 + 0.3 * bottom;
    const double alpha = rate.lpSin / (2.0 * q);
    a0[LP] = 1.0 + alpha;
    a2[LP] = 1.0 - alpha;
}

void CDSP::setAmounts (double bottom, double warm)
{
    if (bottom != amounts.bottom)
        setLowPassResonance (bottom);

    // Both boosts, 0 to +4.5 dB, in one go.
    const Pair gains = expPair (Pair{ 4.5 * bottom, 4.5 * warm } / 20.0 * ln10);
    amounts = { bottom, warm, gains[0], gains[1] };
}

// Both channels of a section at once: the same IEEE operations as the scalar
// recursion, two lanes wide, so the results are bit for bit those of the formula.
MURKWELL_ALWAYS_INLINE void CDSP::filterPair (int section, double inL, double inR, double& outL, double& outR) noexcept
{
    auto load = [] (const double* p)
    {
        Pair v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    };
    auto store = [] (double* p, Pair v) { std::memcpy (p, &v, sizeof (v)); };

    const Pair x = { inL, inR };
    const Pair xm1 = load (x1[section]), xm2 = load (x2[section]);
    const Pair ym1 = load (y1[section]), ym2 = load (y2[section]);

    Pair y =
        (b0[section] * x + b1[section] * xm1 + b2[section] * xm2 - a1[section] * ym1 - a2[section] * ym2) / a0[section];
    const Pair tiny = { flushLevel, flushLevel };
    const Pair zero = { 0.0, 0.0 };
    y = (y < tiny && y > -tiny) ? zero : y;

    store (x2[section], xm1);
    store (x1[section], x);
    store (y2[section], ym1);
    store (y1[section], y);
    outL = y[0];
    outR = y[1];
}

MURKWELL_ALWAYS_INLINE void CDSP::followLevels (int slot, double inA, double inB, double attackCoeff,
                                                double releaseCoeff) noexcept
{
    env[0][slot] = follow (env[0][slot], std::abs (inA), attackCoeff, releaseCoeff);
    env[1][slot] = follow (env[1][slot], std::abs (inB), attackCoeff, releaseCoeff);
}

MURKWELL_ALWAYS_INLINE double CDSP::compressStage (int slot, double inA, double inB, double attackCoeff,
                                                   double releaseCoeff, double thresholdDb, double ratio, double kneeDb,
                                                   bool mono, double* outA, double* outB) noexcept
{
    followLevels (slot, inA, inB, attackCoeff, releaseCoeff);

    // The curve's gain never rises with the level, so the louder detector decides
    // the linked gain: one logarithm instead of two.
    const double loudest = std::max (env[0][slot], env[1][slot]);
    const double level = loudest < flushLevel ? floorDb : decibels (loudest);
    const double gainDb = staticCurveGain (level, thresholdDb, ratio, kneeDb);
    const double gain = gainDb == 0.0 ? 1.0 : lin (gainDb);

    *outA = gain * inA;
    if (! mono)
        *outB = gain * inB;
    return -gainDb;
}

double CDSP::comp2 (int slot, double inA, double inB, double sampleRate, double attackMs, double* outA, double* outB,
                    double releaseMs, double thresholdDb, double ratio, double kneeDb, bool mono)
{
    return compressStage (slot, inA, inB, timeConstant (attackMs, sampleRate), timeConstant (releaseMs, sampleRate),
                          thresholdDb, ratio, kneeDb, mono, outA, outB);
}

void CDSP::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate, double bottom, double warm,
                      bool enableBottom, bool enableWarm, bool mono)
{
    // 1. Level window for this rate.
    if (sampleRate != windowRate)
    {
        windowRate = sampleRate;
        allocateWindow (sampleRate);
    }
    else if (rmsLength == 0)
    {
        allocateWindow (sampleRate);
    }

    // 2.-3. Amounts and coefficients (recomputed only when they change).
    const double B = enableBottom ? usableAmount (bottom) : 0.0;
    const double W = enableWarm ? usableAmount (warm) : 0.0;

    if (sampleRate != rate.sampleRate)
        prepareRate (sampleRate);
    if (B != amounts.bottom || W != amounts.warm)
        setAmounts (B, W);

    // 4. Four parallel sections on the raw input.
    double lpL, lpR, subL, subR, lowMidL, lowMidR, hpL, hpR;
    filterPair (LP, inL, inR, lpL, lpR);
    filterPair (SUB, inL, inR, subL, subR);
    filterPair (LOWMID, inL, inR, lowMidL, lowMidR);
    filterPair (HP, inL, inR, hpL, hpR);

    // 5. 400 ms window of squared low-band peaks.
    const double peak = std::max (std::abs (lpL), std::abs (lpR));
    double& oldest = rmsWindow[static_cast<std::size_t> (rmsIndex)];
    rmsSum = std::max (0.0, rmsSum - oldest) + peak * peak;
    oldest = peak * peak;
    if (++rmsIndex == rmsLength)
        rmsIndex = 0;

    // 6. Detectors of the highs and of the low-mids.
    env[0][0] = follow (env[0][0], std::max (std::abs (hpL), std::abs (hpR)), rate.tcBandRise, rate.tcBandFall);
    env[0][1] = follow (env[0][1], std::max (std::abs (lowMidL), std::abs (lowMidR)), rate.tcBandRise, rate.tcBandFall);

    // 7. Program-dependent release, shared by all four stages: long while the low
    // band sits below its recent RMS, fast on peaks above it.
    const double rms = std::sqrt (rmsSum / rmsLength) + 0.00001;
    const double v = peak + 0.00001;
    const double release = v < rms ? rate.tcRelease350 : timeConstant (1.6 + 348.4 * rms / v, sampleRate);

    // 8.-9. Gains and the level of the highs.
    const double gB = amounts.gainBottom;
    const double gW = amounts.gainWarm;
    const double highsDb = env[0][0] == 0.0 ? floorDb : decibels (env[0][0]);

    // 10. The stages. Bottom's gain enters the low thresholds as a plain factor.
    // Stages 1 and 2 share their threshold and run side by side.
    const double lowThreshold = highsDb + 6.0 + gB;
    followLevels (2, gB * lpL, gB * lpR, rate.tcAttack15, release);
    followLevels (3, gB * subL, gB * subR, rate.tcAttack60, release);
    const Pair loudest = { std::max (env[0][2], env[1][2]), std::max (env[0][3], env[1][3]) };
    const Pair levels = logPair (loudest) * dbPerNeper;
    const Pair lowGainsDb = {
        staticCurveGain (loudest[0] < flushLevel ? floorDb : levels[0], lowThreshold, 100.0, 10.4),
        staticCurveGain (loudest[1] < flushLevel ? floorDb : levels[1], lowThreshold, 100.0, 10.4)
    };
    const Pair lowGains = expPair (lowGainsDb / 20.0 * ln10);
    const double o1L = lowGains[0] * (gB * lpL), o2L = lowGains[1] * (gB * subL);
    const double o1R = mono ? 0.0 : lowGains[0] * (gB * lpR), o2R = mono ? 0.0 : lowGains[1] * (gB * subR);

    // The low-mid stage's gain is undone on the bus, so its term is simply the
    // boosted band; its detectors still run so its state stays current.
    followLevels (4, gW * lowMidL, gW * lowMidR, rate.tcAttack60, release);
    const double warmL = 0.6 * W * (gW * lowMidL);
    const double warmR = mono ? 0.0 : 0.6 * W * (gW * lowMidR);

    const double bus = 0.5 * ((o1L + B * o2L + warmL) + (o1R + B * o2R + warmR));
    followLevels (5, bus, bus, rate.tcAttack15, release);
    const double busLevel = std::max (env[0][5], env[1][5]);
    const double busGainDb =
        staticCurveGain (busLevel < flushLevel ? floorDb : decibels (busLevel), highsDb + 5.5, 1.5, 3.0);

    // 11. Highs ducked by a fifth of the bus reduction (in dB), plus the bus.
    const Pair busGains =
        busGainDb == 0.0 ? Pair{ 1.0, 1.0 } : expPair (Pair{ busGainDb, 0.2 * busGainDb } / 20.0 * ln10);
    const double o4L = busGains[0] * bus, o4R = o4L;
    const double duck = busGains[1];
    *outL = (inL - lpL) * duck + o4L;
    if (! mono)
        *outR = (inR - lpR) * duck + o4R;
}
