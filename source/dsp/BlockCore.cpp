#include "VectorMath.h"

#include <algorithm>
#include <cstring>

using namespace murkwell::core;

// The block path: the frame-by-frame chain reordered into passes over a block.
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
#if MURKWELL_WIDE_LANES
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
    {
        const double heldBottom = amounts.bottom, heldWarm = amounts.warm; // in registers, not re-read
        for (int i = 0; i < n; ++i)
        {
            B[i] = usableAmount (enableBottom[i] ? bottom[i] : 0.0);
            W[i] = usableAmount (enableWarm[i] ? warm[i] : 0.0);
            amountsMove |= (B[i] != heldBottom) | (W[i] != heldWarm);
        }
    }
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
    // the block; the low-pass resonance follows Bottom frame by frame. The level
    // window and the detectors of the highs and the low-mids run in the same loop:
    // their chains are shorter than the filters' and run in the filters' shadow.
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
        // The level window and the band detectors in locals: members could alias
        // the arrays written here, and would then be stored every frame.
        double sum = rmsSum;
        int index = rmsIndex;
        double* const window = rmsWindow.data();
        const int length = rmsLength;
        Pair bands = { env[0][0], env[0][1] };
        const Pair rise = { rate.tcBandRise, rate.tcBandRise }, fall = { rate.tcBandFall, rate.tcBandFall };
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
            const double peak = std::max (lowAbs[0], lowAbs[1]);
            lowPeak[i] = peak;

            double& oldest = window[index];
            sum = std::max (0.0, sum - oldest) + peak * peak;
            oldest = peak * peak;
            if (++index == length)
                index = 0;
            sums[i] = sum;

            const Pair bandPeaks = { std::max (highAbs[0], highAbs[1]), std::max (lowMidAbs[0], lowMidAbs[1]) };
            bands = followPair (bands, bandPeaks, rise, fall);
            highsLevel[i] = bands[0];
        }
        rmsSum = sum;
        rmsIndex = index;
        env[0][0] = bands[0];
        env[0][1] = bands[1];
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

#if MURKWELL_WIDE_LANES
__attribute__ ((target ("avx512f,avx512vl,avx512dq"))) void
CDSP::stagesAvx512 (const double* inL, const double* inR, double* outL, double* outR, int n, double sampleRate,
                    const double* bottom, const double* warm, const bool* enableBottom, const bool* enableWarm,
                    bool mono)
{
    processStages (inL, inR, outL, outR, n, sampleRate, bottom, warm, enableBottom, enableWarm, mono);
}
#endif
