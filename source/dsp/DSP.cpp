#include "DSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(MURKWELL_USE_LIBMVEC) && defined(__x86_64__) && defined(__GLIBC__) && defined(__SSE2__)
#include <immintrin.h>
#endif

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

// The build defines MURKWELL_USE_LIBMVEC where it links glibc's vector math
// (x86-64 with glibc, unless the portable build asks for plain C++ math).
#if defined(MURKWELL_USE_LIBMVEC) && defined(__x86_64__) && defined(__GLIBC__) && defined(__SSE2__)
#define MURKWELL_VECTOR_MATH 1
#else
#define MURKWELL_VECTOR_MATH 0
#endif

#if MURKWELL_VECTOR_MATH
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

// exp or log of every value of an array, for the block path. The values are
// independent, so the vector routines run at their throughput instead of waiting
// on one another as a per-frame chain does. Each lane's result is within a few ulp
// of std::exp or std::log; like the pairs above, they steer gains only. A partial
// last vector is padded with `pad`, a value with an ordinary result.
void expScalar (const double* x, double* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::exp (x[i]);
}

void logScalar (const double* x, double* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::log (x[i]);
}

#if MURKWELL_VECTOR_MATH
template <Pair (*function) (Pair)>
void mapTwoLane (const double* x, double* y, int n, double pad) noexcept
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        Pair v;
        std::memcpy (&v, x + i, sizeof (v));
        v = function (v);
        std::memcpy (y + i, &v, sizeof (v));
    }
    if (i < n)
        y[i] = function (Pair{ x[i], pad })[0];
}

// Four and eight lanes: only ever called after widestMathPath() found the
// instructions, from functions compiled for them (the vectors travel in ymm and zmm
// registers).
#define MURKWELL_AVX2 __attribute__ ((target ("avx2")))
#define MURKWELL_AVX512 __attribute__ ((target ("avx512f")))

extern "C" MURKWELL_AVX2 __m256d _ZGVdN4v_exp (__m256d);
extern "C" MURKWELL_AVX2 __m256d _ZGVdN4v_log (__m256d);
extern "C" MURKWELL_AVX512 __m512d _ZGVeN8v_exp (__m512d);
extern "C" MURKWELL_AVX512 __m512d _ZGVeN8v_log (__m512d);

MURKWELL_AVX2 void mapFourLane (bool isExp, const double* x, double* y, int n, double pad) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d v = _mm256_loadu_pd (x + i);
        _mm256_storeu_pd (y + i, isExp ? _ZGVdN4v_exp (v) : _ZGVdN4v_log (v));
    }
    if (i < n)
    {
        alignas (32) double last[4] = { pad, pad, pad, pad };
        for (int j = 0; i + j < n; ++j)
            last[j] = x[i + j];
        const __m256d v = _mm256_load_pd (last);
        _mm256_store_pd (last, isExp ? _ZGVdN4v_exp (v) : _ZGVdN4v_log (v));
        for (int j = 0; i + j < n; ++j)
            y[i + j] = last[j];
    }
}

MURKWELL_AVX512 void mapEightLane (bool isExp, const double* x, double* y, int n, double pad) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m512d v = _mm512_loadu_pd (x + i);
        _mm512_storeu_pd (y + i, isExp ? _ZGVeN8v_exp (v) : _ZGVeN8v_log (v));
    }
    if (i < n)
    {
        alignas (64) double last[8] = { pad, pad, pad, pad, pad, pad, pad, pad };
        for (int j = 0; i + j < n; ++j)
            last[j] = x[i + j];
        const __m512d v = _mm512_load_pd (last);
        _mm512_store_pd (last, isExp ? _ZGVeN8v_exp (v) : _ZGVeN8v_log (v));
        for (int j = 0; i + j < n; ++j)
            y[i + j] = last[j];
    }
}
#endif

// y = exp (x) or log (x) over an array, on the given path. The lanes past the end
// of the array are padded with a value the function takes without a fault.
template <bool isExp>
void mapArray (CDSP::MathPath path, const double* x, double* y, int n) noexcept
{
#if MURKWELL_VECTOR_MATH
    constexpr double pad = isExp ? 0.0 : 1.0;
    switch (path)
    {
        case CDSP::MathPath::eightLane:
            mapEightLane (isExp, x, y, n, pad);
            return;
        case CDSP::MathPath::fourLane:
            mapFourLane (isExp, x, y, n, pad);
            return;
        case CDSP::MathPath::twoLane:
            mapTwoLane<isExp ? _ZGVbN2v_exp : _ZGVbN2v_log> (x, y, n, pad);
            return;
        case CDSP::MathPath::scalar:
            break;
    }
#else
    (void) path;
#endif
    if constexpr (isExp)
        expScalar (x, y, n);
    else
        logScalar (x, y, n);
}

void expArray (CDSP::MathPath path, const double* x, double* y, int n) noexcept
{
    mapArray<true> (path, x, y, n);
}

void logArray (CDSP::MathPath path, const double* x, double* y, int n) noexcept
{
    mapArray<false> (path, x, y, n);
}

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

CDSP::MathPath CDSP::widestMathPath() noexcept
{
#if MURKWELL_VECTOR_MATH
    __builtin_cpu_init();
    // The eight-lane passes are compiled for these three (see stagesAvx512).
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") &&
        __builtin_cpu_supports ("avx512dq"))
        return MathPath::eightLane;
    if (__builtin_cpu_supports ("avx2"))
        return MathPath::fourLane;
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

void CDSP::reset (double sampleRate, int maxBlockFrames)
{
    reset (sampleRate);
    stageCapacity = 0; // a failed allocation leaves the block path on DoProcess
    const int capacity = std::clamp (maxBlockFrames, 1, maxStageFrames);
    scratch.assign (static_cast<std::size_t> (capacity) * rowCount, 0.0);
    stageCapacity = capacity;
}

void CDSP::ProcessBlock (const double* inL, const double* inR, double* outL, double* outR, int numFrames,
                         double sampleRate, const double* bottom, const double* warm, const bool* enableBottom,
                         const bool* enableWarm, bool mono)
{
    if (stageCapacity <= 0)
    {
        for (int i = 0; i < numFrames; ++i)
            DoProcess (inL[i], inR[i], outL + i, mono ? nullptr : outR + i, sampleRate, bottom[i], warm[i],
                       enableBottom[i], enableWarm[i], mono);
        return;
    }

    for (int done = 0; done < numFrames;)
    {
        const int n = std::min (numFrames - done, stageCapacity);
#if MURKWELL_VECTOR_MATH
        if (math == MathPath::eightLane)
        {
            stagesAvx512 (inL + done, inR + done, outL + done, mono ? nullptr : outR + done, n, sampleRate,
                          bottom + done, warm + done, enableBottom + done, enableWarm + done, mono);
            done += n;
            continue;
        }
#endif
        stagesBaseline (inL + done, inR + done, outL + done, mono ? nullptr : outR + done, n, sampleRate, bottom + done,
                        warm + done, enableBottom + done, enableWarm + done, mono);
        done += n;
    }
}

namespace
{
// The block path's passes. Each does per frame exactly the arithmetic of DoProcess;
// the arrays never overlap, which lets the compiler run the independent ones
// several frames at a time (same IEEE operations, so the same results).
using PairBits = std::uint64_t __attribute__ ((vector_size (16)));

MURKWELL_ALWAYS_INLINE Pair absPair (Pair x) noexcept
{
    const PairBits magnitude = { 0x7fffffffffffffffull, 0x7fffffffffffffffull };
    return reinterpret_cast<Pair> (reinterpret_cast<PairBits> (x) & magnitude);
}

// One section's recursion for both channels, exactly filterPair's arithmetic, with
// the memories and coefficients in registers.
struct SectionState
{
    Pair x1, x2, y1, y2;
    double b0, b1, b2, a0, a1, a2;
};

MURKWELL_ALWAYS_INLINE Pair sectionStep (SectionState& s, Pair x, double a0, double a2) noexcept
{
    Pair y = (s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - a2 * s.y2) / a0;
    const Pair tiny = { flushLevel, flushLevel };
    const Pair zero = { 0.0, 0.0 };
    y = (y < tiny && y > -tiny) ? zero : y;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Two followers side by side, each lane exactly follow().
MURKWELL_ALWAYS_INLINE Pair followPair (Pair level, Pair input, Pair rise, Pair fall) noexcept
{
    const Pair k = level < input ? rise : fall;
    return k * (level - input) + input;
}

// staticCurveGain without branches (the level decides the region per frame and
// hovers around the knee), the same arithmetic in each region.
MURKWELL_ALWAYS_INLINE double curveGain (double v, double threshold, double ratio, double knee) noexcept
{
    const double above = (threshold + (v - threshold) / ratio) - v;
    const double d = v - threshold + knee;
    const double inKnee = (v + (1.0 / ratio - 1.0) * (d * d) / (4.0 * knee)) - v;
    return v <= threshold - knee ? 0.0 : (v > threshold + knee ? above : inKnee);
}

// The release of every frame: the argument of the fast release's exp, or +1 where
// the low band sits below its RMS and the long release holds.
MURKWELL_ALWAYS_INLINE void releaseArguments (const double* __restrict sums, const double* __restrict peaks,
                                              double* __restrict args, int n, double windowLength,
                                              double sampleRate) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double rms = std::sqrt (sums[i] / windowLength) + 0.00001;
        const double v = peaks[i] + 0.00001;
        const double arg = lnOnePercent / ((1.6 + 348.4 * rms / v) * sampleRate * 0.001);
        args[i] = v < rms ? 1.0 : arg;
    }
}

// Levels below `floorBelow` take the logarithm of 1 (not used afterwards).
MURKWELL_ALWAYS_INLINE void logInputs (const double* __restrict levels, double* __restrict x, int n,
                                       double floorBelow) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = levels[i] < floorBelow ? 1.0 : levels[i];
}

// Both low stages: curve gains in dB, then the exponents of their linear gains.
MURKWELL_ALWAYS_INLINE void lowStageExponents (double* __restrict stage1, double* __restrict stage2,
                                               const double* __restrict log1, const double* __restrict log2,
                                               const double* __restrict highsDb, const double* __restrict gainBottom,
                                               int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double lowThreshold = highsDb[i] + 6.0 + gainBottom[i];
        const double level1 = stage1[i] < flushLevel ? floorDb : log1[i] * dbPerNeper;
        const double level2 = stage2[i] < flushLevel ? floorDb : log2[i] * dbPerNeper;
        stage1[i] = curveGain (level1, lowThreshold, 100.0, 10.4) / 20.0 * ln10;
        stage2[i] = curveGain (level2, lowThreshold, 100.0, 10.4) / 20.0 * ln10;
    }
}

struct BusInputs
{
    const double *stage1, *stage2, *gainBottom, *gainWarm, *bottom, *warm;
    const double *lowL, *lowR, *subL, *subR, *lowMidL, *lowMidR;
};

MURKWELL_ALWAYS_INLINE void busPass (const BusInputs& in, double* __restrict bus, int n, bool mono)
{
    const double* __restrict g1 = in.stage1;
    const double* __restrict g2 = in.stage2;
    const double* __restrict gB = in.gainBottom;
    const double* __restrict gW = in.gainWarm;
    const double* __restrict B = in.bottom;
    const double* __restrict W = in.warm;
    const double* __restrict lowL = in.lowL;
    const double* __restrict lowR = in.lowR;
    const double* __restrict subL = in.subL;
    const double* __restrict subR = in.subR;
    const double* __restrict lowMidL = in.lowMidL;
    const double* __restrict lowMidR = in.lowMidR;
    for (int i = 0; i < n; ++i)
    {
        const double o1L = g1[i] * (gB[i] * lowL[i]), o2L = g2[i] * (gB[i] * subL[i]);
        const double o1R = mono ? 0.0 : g1[i] * (gB[i] * lowR[i]);
        const double o2R = mono ? 0.0 : g2[i] * (gB[i] * subR[i]);
        const double warmL = 0.6 * W[i] * (gW[i] * lowMidL[i]);
        const double warmR = mono ? 0.0 : 0.6 * W[i] * (gW[i] * lowMidR[i]);
        bus[i] = 0.5 * ((o1L + B[i] * o2L + warmL) + (o1R + B[i] * o2R + warmR));
    }
}

// The bus stage's gain in dB (into gainDb, which held the bus level's logarithm)
// and the exponents of the bus gain and of the duck.
MURKWELL_ALWAYS_INLINE void busExponents (const double* __restrict busLevel, double* __restrict gainDb,
                                          const double* __restrict highsDb, double* __restrict busGain,
                                          double* __restrict duck, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double level = busLevel[i] < flushLevel ? floorDb : dbPerNeper * gainDb[i];
        const double g = curveGain (level, highsDb[i] + 5.5, 1.5, 3.0);
        gainDb[i] = g;
        busGain[i] = g / 20.0 * ln10;
        duck[i] = 0.2 * g / 20.0 * ln10;
    }
}

MURKWELL_ALWAYS_INLINE void outputPass (const double* __restrict highL, const double* __restrict highR,
                                        const double* __restrict gainDb, const double* __restrict busGain,
                                        const double* __restrict duck, const double* __restrict bus, double* outL,
                                        double* outR, int n, bool mono)
{
    for (int i = 0; i < n; ++i)
    {
        const bool unity = gainDb[i] == 0.0;
        const double o4 = (unity ? 1.0 : busGain[i]) * bus[i];
        const double d = unity ? 1.0 : duck[i];
        outL[i] = highL[i] * d + o4;
        if (! mono)
            outR[i] = highR[i] * d + o4;
    }
}
} // namespace

// The frame-by-frame chain of DoProcess, reordered into passes over the block. Only
// the filter memories, the level window and the envelope followers carry state from
// one frame to the next; they run serially, each in its own cheap pass, and every
// logarithm and exponential in between becomes a vector pass over independent
// values.
MURKWELL_ALWAYS_INLINE void CDSP::processStages (const double* inL, const double* inR, double* outL, double* outR,
                                                 int n, double sampleRate, const double* bottom, const double* warm,
                                                 const bool* enableBottom, const bool* enableWarm, bool mono)
{
    if (sampleRate != windowRate)
    {
        windowRate = sampleRate;
        allocateWindow (sampleRate);
    }
    else if (rmsLength == 0)
    {
        allocateWindow (sampleRate);
    }
    if (sampleRate != rate.sampleRate)
        prepareRate (sampleRate);

    double* const B = row (rowBottom);
    double* const W = row (rowWarm);
    double* const gB = row (rowGainBottom);
    double* const gW = row (rowGainWarm);
    double* const lowL = row (rowLowL);
    double* const lowR = row (rowLowR);
    double* const subL = row (rowSubL);
    double* const subR = row (rowSubR);
    double* const lowMidL = row (rowLowMidL);
    double* const lowMidR = row (rowLowMidR);
    double* const highL = row (rowHighL);
    double* const highR = row (rowHighR);
    double* const lowPeak = row (rowLowPeak);
    double* const bandPeaks = row (rowBandPeaks); // the highs' and the low-mids' peaks of each frame: two rows
    double* const sums = row (rowSums);
    double* const releaseArg = row (rowReleaseArg);
    double* const release = row (rowRelease);
    double* const highsLevel = row (rowHighsLevel);
    double* const highsDb = row (rowHighsDb);
    double* const stage1 = row (rowStage1);
    double* const stage2 = row (rowStage2);
    double* const log1 = row (rowLog1);
    double* const log2 = row (rowLog2);
    double* const bus = row (rowBus);
    double* const busLevel = row (rowBusLevel);
    double* const busGain = row (rowBusGain);
    double* const duck = row (rowDuck);

    // Amounts per frame, and their boosts (0 to +4.5 dB): the cached pair while the
    // amounts hold still, one vector pass when they move.
    bool amountsMove = false;
    for (int i = 0; i < n; ++i)
    {
        B[i] = usableAmount (enableBottom[i] ? bottom[i] : 0.0);
        W[i] = usableAmount (enableWarm[i] ? warm[i] : 0.0);
    }
    for (int i = 0; i < n; ++i)
        amountsMove |= (B[i] != amounts.bottom) | (W[i] != amounts.warm);
    if (amountsMove)
    {
        for (int i = 0; i < n; ++i)
        {
            gB[i] = 4.5 * B[i] / 20.0 * ln10;
            gW[i] = 4.5 * W[i] / 20.0 * ln10;
        }
        expArray (math, gB, gB, n);
        expArray (math, gW, gW, n);
    }
    else
    {
        std::fill (gB, gB + n, amounts.gainBottom);
        std::fill (gW, gW + n, amounts.gainWarm);
    }

    // 1. The four sections, their memories and coefficients held in registers for
    // the block; the low-pass resonance follows Bottom frame by frame. (The level
    // window and the band detectors run in a loop of their own: measured, that is
    // faster than running their chains alongside the filters'.)
    double* const lpA0 = row (rowLowPassA0);
    double* const lpA2 = row (rowLowPassA2);
    if (amountsMove)
    {
        for (int i = 0; i < n; ++i)
        {
            const double q = 0.707 + 0.3 * B[i];
            const double alpha = rate.lpSin / (2.0 * q);
            lpA0[i] = 1.0 + alpha;
            lpA2[i] = 1.0 - alpha;
        }
    }
    else
    {
        std::fill (lpA0, lpA0 + n, a0[LP]);
        std::fill (lpA2, lpA2 + n, a2[LP]);
    }
    {
        auto load = [] (const double* p)
        {
            Pair v;
            std::memcpy (&v, p, sizeof (v));
            return v;
        };
        auto sectionState = [&] (int section) -> SectionState
        {
            return { load (x1[section]), load (x2[section]), load (y1[section]), load (y2[section]), b0[section],
                     b1[section],        b2[section],        a0[section],        a1[section],        a2[section] };
        };
        auto storeSectionState = [this] (int section, const SectionState& state)
        {
            std::memcpy (x1[section], &state.x1, sizeof (state.x1));
            std::memcpy (x2[section], &state.x2, sizeof (state.x2));
            std::memcpy (y1[section], &state.y1, sizeof (state.y1));
            std::memcpy (y2[section], &state.y2, sizeof (state.y2));
        };
        SectionState lp = sectionState (LP), sub = sectionState (SUB), lowMid = sectionState (LOWMID),
                     hp = sectionState (HP);
        for (int i = 0; i < n; ++i)
        {
            const Pair x = { inL[i], inR[i] };
            const Pair yLow = sectionStep (lp, x, lpA0[i], lpA2[i]);
            const Pair ySub = sectionStep (sub, x, sub.a0, sub.a2);
            const Pair yLowMid = sectionStep (lowMid, x, lowMid.a0, lowMid.a2);
            const Pair yHigh = sectionStep (hp, x, hp.a0, hp.a2);

            lowL[i] = yLow[0];
            lowR[i] = yLow[1];
            subL[i] = ySub[0];
            subR[i] = ySub[1];
            lowMidL[i] = yLowMid[0];
            lowMidR[i] = yLowMid[1];
            const Pair high = x - yLow;
            highL[i] = high[0];
            highR[i] = high[1];
            const Pair lowAbs = absPair (yLow), highAbs = absPair (yHigh), lowMidAbs = absPair (yLowMid);
            lowPeak[i] = std::max (lowAbs[0], lowAbs[1]);
            bandPeaks[2 * i] = std::max (highAbs[0], highAbs[1]);
            bandPeaks[2 * i + 1] = std::max (lowMidAbs[0], lowMidAbs[1]);
        }
        a0[LP] = lpA0[n - 1];
        a2[LP] = lpA2[n - 1];
        storeSectionState (LP, lp);
        storeSectionState (SUB, sub);
        storeSectionState (LOWMID, lowMid);
        storeSectionState (HP, hp);
    }
    if (amountsMove)
    {
        const Pair gains = expPair (Pair{ 4.5 * B[n - 1], 4.5 * W[n - 1] } / 20.0 * ln10);
        amounts = { B[n - 1], W[n - 1], gains[0], gains[1] };
    }

    // The level window, and the detectors of the highs and of the low-mids side by side.
    {
        Pair bands = { env[0][0], env[0][1] };
        const Pair rise = { rate.tcBandRise, rate.tcBandRise }, fall = { rate.tcBandFall, rate.tcBandFall };
        for (int i = 0; i < n; ++i)
        {
            const double peak = lowPeak[i];
            double& oldest = rmsWindow[static_cast<std::size_t> (rmsIndex)];
            rmsSum = std::max (0.0, rmsSum - oldest) + peak * peak;
            oldest = peak * peak;
            if (++rmsIndex == rmsLength)
                rmsIndex = 0;
            sums[i] = rmsSum;

            Pair input;
            std::memcpy (&input, bandPeaks + 2 * i, sizeof (input));
            bands = followPair (bands, input, rise, fall);
            highsLevel[i] = bands[0];
        }
        env[0][0] = bands[0];
        env[0][1] = bands[1];
    }

    // The release per frame and the level of the highs (-160 dB for silence).
    releaseArguments (sums, lowPeak, releaseArg, n, rmsLength, sampleRate);
    expArray (math, releaseArg, release, n);
    for (int i = 0; i < n; ++i)
    {
        release[i] = releaseArg[i] > 0.0 ? rate.tcRelease350 : release[i];
        log1[i] = highsLevel[i] == 0.0 ? 1.0 : highsLevel[i];
    }
    logArray (math, log1, highsDb, n);
    for (int i = 0; i < n; ++i)
        highsDb[i] = highsLevel[i] == 0.0 ? floorDb : dbPerNeper * highsDb[i];

    // 2. The detectors of stages 1 to 3, serially, each stereo pair side by side;
    // the louder side of each low stage sets its linked gain.
    {
        Pair e2 = { env[0][2], env[1][2] }, e3 = { env[0][3], env[1][3] }, e4 = { env[0][4], env[1][4] };
        const Pair attack15 = { rate.tcAttack15, rate.tcAttack15 }, attack60 = { rate.tcAttack60, rate.tcAttack60 };
        for (int i = 0; i < n; ++i)
        {
            const Pair r = { release[i], release[i] };
            e2 = followPair (e2, absPair (gB[i] * Pair{ lowL[i], lowR[i] }), attack15, r);
            e3 = followPair (e3, absPair (gB[i] * Pair{ subL[i], subR[i] }), attack60, r);
            e4 = followPair (e4, absPair (gW[i] * Pair{ lowMidL[i], lowMidR[i] }), attack60, r);
            stage1[i] = std::max (e2[0], e2[1]);
            stage2[i] = std::max (e3[0], e3[1]);
        }
        env[0][2] = e2[0], env[1][2] = e2[1];
        env[0][3] = e3[0], env[1][3] = e3[1];
        env[0][4] = e4[0], env[1][4] = e4[1];
    }

    // Their levels, curves and gains.
    logInputs (stage1, log1, n, flushLevel);
    logInputs (stage2, log2, n, flushLevel);
    logArray (math, log1, log1, n);
    logArray (math, log2, log2, n);
    lowStageExponents (stage1, stage2, log1, log2, highsDb, gB, n);
    expArray (math, stage1, stage1, n);
    expArray (math, stage2, stage2, n);

    // 3. The bus: both low stages, the sub band's share by Bottom and the low-mids
    // by Warm (the low-mid stage's gain is undone on the bus); its follower, level
    // and gain.
    busPass ({ stage1, stage2, gB, gW, B, W, lowL, lowR, subL, subR, lowMidL, lowMidR }, bus, n, mono);
    {
        Pair e5 = { env[0][5], env[1][5] };
        const Pair attack15 = { rate.tcAttack15, rate.tcAttack15 };
        for (int i = 0; i < n; ++i)
        {
            const Pair x = absPair (Pair{ bus[i], bus[i] });
            e5 = followPair (e5, x, attack15, Pair{ release[i], release[i] });
            busLevel[i] = std::max (e5[0], e5[1]);
        }
        env[0][5] = e5[0], env[1][5] = e5[1];
    }
    logInputs (busLevel, log1, n, flushLevel);
    logArray (math, log1, log1, n);
    busExponents (busLevel, log1, highsDb, busGain, duck, n);
    expArray (math, busGain, busGain, n);
    expArray (math, duck, duck, n);

    // 4. The highs, ducked by a fifth of the bus reduction (in dB), plus the bus.
    outputPass (highL, highR, log1, busGain, duck, bus, outL, outR, n, mono);
}

// The passes compiled twice: for the baseline instruction set, and with AVX-512
// (its masks make the selects of the flush and the curves cheaper), used with the
// eight-lane math. Contraction stays off in both, so both do the same IEEE
// operations and give the same results.
void CDSP::stagesBaseline (const double* inL, const double* inR, double* outL, double* outR, int n, double sampleRate,
                           const double* bottom, const double* warm, const bool* enableBottom, const bool* enableWarm,
                           bool mono)
{
    processStages (inL, inR, outL, outR, n, sampleRate, bottom, warm, enableBottom, enableWarm, mono);
}

#if MURKWELL_VECTOR_MATH
__attribute__ ((target ("avx512f,avx512vl,avx512dq"))) void
CDSP::stagesAvx512 (const double* inL, const double* inR, double* outL, double* outR, int n, double sampleRate,
                    const double* bottom, const double* warm, const bool* enableBottom, const bool* enableWarm,
                    bool mono)
{
    processStages (inL, inR, outL, outR, n, sampleRate, bottom, warm, enableBottom, enableWarm, mono);
}
#endif
