#include "VectorMath.h"

#include <algorithm>
#include <cstring>

using namespace murkwell::core;

// The frame-by-frame core: the level window, the filters, the detectors and the
// stages of one stereo frame, in the order of the formulas.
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
