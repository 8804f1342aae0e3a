#include "VectorMath.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// The wide vectors below only ever travel inside functions compiled for AVX2 or
// AVX-512, so the calling convention GCC warns about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

using namespace murkwell::core;

// The block path: the frame-by-frame chain reordered into passes over a block.
void CDSP::reset (double sampleRate, int maxBlockFrames)
{
    reset (sampleRate);
    stageCapacity = 0; // a failed allocation leaves the block path on DoProcess
    const int capacity = std::clamp (maxBlockFrames, 1, maxStageFrames);
    // One vector of slack for the rows' alignment.
    scratch.assign (static_cast<std::size_t> (rowStride (capacity)) * rowCount + rowAlignment, 0.0);
    stageCapacity = capacity;
}

namespace
{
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

// The vector passes work on V: a double (the C++ library's exp and log, one value
// at a time) or a vector of two, four or eight (the core's own routines).
template <typename V>
constexpr int lanesOf = static_cast<int> (sizeof (V) / sizeof (double));

template <typename V>
MURKWELL_ALWAYS_INLINE V load (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
MURKWELL_ALWAYS_INLINE void store (double* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// exp or log of each lane: the C++ library's for a double, the core's own for a vector.
template <bool isExp, typename V>
MURKWELL_ALWAYS_INLINE V expOrLog (const V& x) noexcept
{
#if MURKWELL_VECTOR_MATH
    if constexpr (! std::is_same_v<V, double>)
        return isExp ? lanes::expLanes (x) : lanes::logLanes (x);
    else
#endif
        return isExp ? std::exp (x) : std::log (x);
}

template <typename V>
MURKWELL_ALWAYS_INLINE V expOf (const V& x) noexcept
{
    return expOrLog<true> (x);
}

template <typename V>
MURKWELL_ALWAYS_INLINE V logOf (const V& x) noexcept
{
    return expOrLog<false> (x);
}

template <typename V>
MURKWELL_ALWAYS_INLINE V splat (double x) noexcept
{
    return V{} + x;
}

// A level in dB, -160 dB below the flush level (whose logarithm is not used).
template <typename V>
MURKWELL_ALWAYS_INLINE V levelDb (const V& level) noexcept
{
    const auto quiet = level < flushLevel;
    return quiet ? splat<V> (floorDb) : dbPerNeper * logOf<V> (quiet ? splat<V> (1.0) : level);
}

// The soft-knee curve without branches (the level decides the region per frame and
// hovers around the knee). The divisions by constants are products with their
// reciprocals: a last-bit difference in a gain, which a detector forgets again.
template <typename V>
MURKWELL_ALWAYS_INLINE V curveGain (const V& v, const V& threshold, double ratio, double knee) noexcept
{
    const V above = (threshold + (v - threshold) * (1.0 / ratio)) - v;
    const V d = v - threshold + knee;
    const V inKnee = (v + (d * d) * ((1.0 / ratio - 1.0) / (4.0 * knee))) - v;
    return v <= threshold - knee ? V{} : (v > threshold + knee ? above : inKnee);
}

constexpr double nepersPerDb = ln10 / 20.0;

// The rows of one block.
struct Rows
{
    double *B, *W, *gB, *gW;
    double *lowL, *lowR, *subL, *subR, *lowMidL, *lowMidR, *highL, *highR;
    double *lpA0, *lpA2, *lowPeak, *sums;
    double *release, *highsLevel, *highsDb, *stage1, *stage2, *bus, *busLevel;
};
} // namespace

struct BlockPasses
{
    struct Io
    {
        const double* inL;
        const double* inR;
        double* outL;
        double* outR;
        int n;
        double sampleRate;
        const double *bottom, *warm;
        const bool *enableBottom, *enableWarm;
        bool mono;
    };

    // The frame-by-frame chain of DoProcess, reordered into passes over the block.
    // Only the filter memories, the level window and the envelope followers carry
    // state from one frame to the next. Their three chains (filters, stage
    // detectors, bus detector) run serially, and each waits mostly on its own
    // latency; so they run side by side, each on its own part of the block: the
    // filters on one part, the stage detectors on the part before it, the bus
    // detector on the part before that. Between parts, everything that does not
    // carry state (every logarithm and exponential) runs over whole vectors of
    // frames at once.
    template <typename V>
    static MURKWELL_ALWAYS_INLINE void run (CDSP& core, const Io& io)
    {
        if (io.sampleRate != core.windowRate)
        {
            core.windowRate = io.sampleRate;
            core.allocateWindow (io.sampleRate);
        }
        else if (core.rmsLength == 0)
        {
            core.allocateWindow (io.sampleRate);
        }
        if (io.sampleRate != core.rate.sampleRate)
            core.prepareRate (io.sampleRate);

        const Rows rows{ core.row (CDSP::rowBottom),    core.row (CDSP::rowWarm),      core.row (CDSP::rowGainBottom),
                         core.row (CDSP::rowGainWarm),  core.row (CDSP::rowLowL),      core.row (CDSP::rowLowR),
                         core.row (CDSP::rowSubL),      core.row (CDSP::rowSubR),      core.row (CDSP::rowLowMidL),
                         core.row (CDSP::rowLowMidR),   core.row (CDSP::rowHighL),     core.row (CDSP::rowHighR),
                         core.row (CDSP::rowLowPassA0), core.row (CDSP::rowLowPassA2), core.row (CDSP::rowLowPeak),
                         core.row (CDSP::rowSums),      core.row (CDSP::rowRelease),   core.row (CDSP::rowHighsLevel),
                         core.row (CDSP::rowHighsDb),   core.row (CDSP::rowStage1),    core.row (CDSP::rowStage2),
                         core.row (CDSP::rowBus),       core.row (CDSP::rowBusLevel) };

        amountsPass (core, io, rows);

        Chains chains = Chains::of (core);
        for (int start = 0; start < io.n + 2 * partFrames; start += partFrames)
        {
            const Part filtered = partAt (start, io.n), staged = partAt (start - partFrames, io.n),
                       bussed = partAt (start - 2 * partFrames, io.n);
            for (int k = 0; k < partFrames; ++k)
            {
                if (k < filtered.frames)
                    chains.filter (io, rows, filtered.first + k);
                if (k < staged.frames)
                    chains.followStages (rows, staged.first + k);
                if (k < bussed.frames)
                    chains.followBus (rows, bussed.first + k);
            }
            if (filtered.frames > 0)
                releasePass<V> (core, rows, filtered, io.sampleRate);
            if (staged.frames > 0)
                stageGainPass<V> (rows, staged, io.mono);
            if (bussed.frames > 0)
                outputPass<V> (rows, io, bussed);
        }
        chains.storeTo (core);
    }

    // Frames per part: a whole number of vectors on every path, and four of the
    // widest, so that each vector pass has independent vectors to overlap (a chain
    // of a logarithm, a curve and an exponential waits mostly on itself).
    static constexpr int partFrames = 4 * CDSP::rowAlignment;

    struct Part
    {
        int first, frames;
    };

    static Part partAt (int start, int n) noexcept
    {
        if (start < 0 || start >= n)
            return { 0, 0 };
        return { start, std::min (partFrames, n - start) };
    }

    // Amounts per frame and their boosts (0 to +4.5 dB), and the low-pass resonance
    // that follows Bottom frame by frame. A block whose controls hold still takes the
    // cached values; one that moves computes them frame by frame in one vector pass.
    static MURKWELL_ALWAYS_INLINE void amountsPass (CDSP& core, const Io& io, const Rows& r)
    {
        const int n = io.n;
        if (holdsStill (io.bottom, n) && holdsStill (io.warm, n) && holdsStill (io.enableBottom, n) &&
            holdsStill (io.enableWarm, n))
        {
            const double B = CDSP::usableAmount (io.enableBottom[0] ? io.bottom[0] : 0.0);
            const double W = CDSP::usableAmount (io.enableWarm[0] ? io.warm[0] : 0.0);
            if (B != core.amounts.bottom || W != core.amounts.warm)
                core.setAmounts (B, W);
            std::fill (r.B, r.B + n, B);
            std::fill (r.W, r.W + n, W);
            std::fill (r.gB, r.gB + n, core.amounts.gainBottom);
            std::fill (r.gW, r.gW + n, core.amounts.gainWarm);
            std::fill (r.lpA0, r.lpA0 + n, core.a0[CDSP::LP]);
            std::fill (r.lpA2, r.lpA2 + n, core.a2[CDSP::LP]);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            r.B[i] = CDSP::usableAmount (io.enableBottom[i] ? io.bottom[i] : 0.0);
            r.W[i] = CDSP::usableAmount (io.enableWarm[i] ? io.warm[i] : 0.0);
            r.gB[i] = 4.5 * r.B[i] / 20.0 * ln10;
            r.gW[i] = 4.5 * r.W[i] / 20.0 * ln10;
            const double q = 0.707 + 0.3 * r.B[i];
            const double alpha = core.rate.lpSin / (2.0 * q);
            r.lpA0[i] = 1.0 + alpha;
            r.lpA2[i] = 1.0 - alpha;
        }
        expArray (core.math, r.gB, r.gB, n);
        expArray (core.math, r.gW, r.gW, n);
        core.a0[CDSP::LP] = r.lpA0[n - 1];
        core.a2[CDSP::LP] = r.lpA2[n - 1];
        const Pair gains = expPair (Pair{ 4.5 * r.B[n - 1], 4.5 * r.W[n - 1] } / 20.0 * ln10);
        core.amounts = { r.B[n - 1], r.W[n - 1], gains[0], gains[1] };
    }

    // Whether every frame's control has the bits of the first frame's (compared as
    // bits, which a vector unit does without a branch per frame).
    template <typename T>
    static MURKWELL_ALWAYS_INLINE bool holdsStill (const T* control, int n) noexcept
    {
        using Bits = std::conditional_t<sizeof (T) == 8, std::uint64_t, std::uint8_t>;
        static_assert (sizeof (T) == sizeof (Bits));
        Bits first, differ = 0;
        std::memcpy (&first, control, sizeof (first));
        for (int i = 1; i < n; ++i)
        {
            Bits bits;
            std::memcpy (&bits, control + i, sizeof (bits));
            differ |= static_cast<Bits> (bits ^ first);
        }
        return differ == 0;
    }

    // The state of the three serial chains, in locals for the block: members could
    // alias the rows written here, and would then be stored every frame.
    struct Chains
    {
        // The four sections, their memories and coefficients in registers; the
        // level window and the detectors of the highs and the low-mids.
        SectionState lp, sub, lowMid, hp;
        double sum;
        int index;
        double* window;
        int length;
        Pair bands, bandRise, bandFall;
        // The detectors of stages 1 to 3 and of the bus, each stereo pair side by side.
        Pair e2, e3, e4, e5, attack15, attack60;

        static Chains of (CDSP& core) noexcept
        {
            auto section = [&core] (int s) -> SectionState
            {
                return { load<Pair> (core.x1[s]),
                         load<Pair> (core.x2[s]),
                         load<Pair> (core.y1[s]),
                         load<Pair> (core.y2[s]),
                         core.b0[s],
                         core.b1[s],
                         core.b2[s],
                         core.a0[s],
                         core.a1[s],
                         core.a2[s] };
            };
            auto pair = [] (double x) { return Pair{ x, x }; };
            const auto& env = core.env;
            return { section (CDSP::LP),
                     section (CDSP::SUB),
                     section (CDSP::LOWMID),
                     section (CDSP::HP),
                     core.rmsSum,
                     core.rmsIndex,
                     core.rmsWindow.data(),
                     core.rmsLength,
                     Pair{ env[0][0], env[0][1] },
                     pair (core.rate.tcBandRise),
                     pair (core.rate.tcBandFall),
                     Pair{ env[0][2], env[1][2] },
                     Pair{ env[0][3], env[1][3] },
                     Pair{ env[0][4], env[1][4] },
                     Pair{ env[0][5], env[1][5] },
                     pair (core.rate.tcAttack15),
                     pair (core.rate.tcAttack60) };
        }

        void storeTo (CDSP& core) const noexcept
        {
            auto section = [&core] (int s, const SectionState& state)
            {
                store (core.x1[s], state.x1);
                store (core.x2[s], state.x2);
                store (core.y1[s], state.y1);
                store (core.y2[s], state.y2);
            };
            section (CDSP::LP, lp);
            section (CDSP::SUB, sub);
            section (CDSP::LOWMID, lowMid);
            section (CDSP::HP, hp);
            core.rmsSum = sum;
            core.rmsIndex = index;
            auto& env = core.env;
            env[0][0] = bands[0], env[0][1] = bands[1];
            env[0][2] = e2[0], env[1][2] = e2[1];
            env[0][3] = e3[0], env[1][3] = e3[1];
            env[0][4] = e4[0], env[1][4] = e4[1];
            env[0][5] = e5[0], env[1][5] = e5[1];
        }

        // The sections, the level window and the band detectors for frame i.
        MURKWELL_ALWAYS_INLINE void filter (const Io& io, const Rows& r, int i) noexcept
        {
            const Pair x = { io.inL[i], io.inR[i] };
            const Pair yLow = sectionStep (lp, x, r.lpA0[i], r.lpA2[i]);
            const Pair ySub = sectionStep (sub, x, sub.a0, sub.a2);
            const Pair yLowMid = sectionStep (lowMid, x, lowMid.a0, lowMid.a2);
            const Pair yHigh = sectionStep (hp, x, hp.a0, hp.a2);

            r.lowL[i] = yLow[0];
            r.lowR[i] = yLow[1];
            r.subL[i] = ySub[0];
            r.subR[i] = ySub[1];
            r.lowMidL[i] = yLowMid[0];
            r.lowMidR[i] = yLowMid[1];
            const Pair high = x - yLow;
            r.highL[i] = high[0];
            r.highR[i] = high[1];
            const Pair lowAbs = absPair (yLow), highAbs = absPair (yHigh), lowMidAbs = absPair (yLowMid);
            const double peak = std::max (lowAbs[0], lowAbs[1]);
            r.lowPeak[i] = peak;

            double& oldest = window[index];
            sum = std::max (0.0, sum - oldest) + peak * peak;
            oldest = peak * peak;
            if (++index == length)
                index = 0;
            r.sums[i] = sum;

            const Pair bandPeaks = { std::max (highAbs[0], highAbs[1]), std::max (lowMidAbs[0], lowMidAbs[1]) };
            bands = followPair (bands, bandPeaks, bandRise, bandFall);
            r.highsLevel[i] = bands[0];
        }

        // The detectors of stages 1 to 3; the louder side of each low stage sets its
        // linked gain.
        MURKWELL_ALWAYS_INLINE void followStages (const Rows& r, int i) noexcept
        {
            const Pair release = { r.release[i], r.release[i] };
            e2 = followPair (e2, absPair (r.gB[i] * Pair{ r.lowL[i], r.lowR[i] }), attack15, release);
            e3 = followPair (e3, absPair (r.gB[i] * Pair{ r.subL[i], r.subR[i] }), attack60, release);
            e4 = followPair (e4, absPair (r.gW[i] * Pair{ r.lowMidL[i], r.lowMidR[i] }), attack60, release);
            r.stage1[i] = std::max (e2[0], e2[1]);
            r.stage2[i] = std::max (e3[0], e3[1]);
        }

        MURKWELL_ALWAYS_INLINE void followBus (const Rows& r, int i) noexcept
        {
            e5 = followPair (e5, absPair (Pair{ r.bus[i], r.bus[i] }), attack15, Pair{ r.release[i], r.release[i] });
            r.busLevel[i] = std::max (e5[0], e5[1]);
        }
    };

    // The release of every frame (long while the low band sits below its RMS, fast
    // on peaks above it) and the level of the highs (-160 dB for silence).
    template <typename V>
    static MURKWELL_ALWAYS_INLINE void releasePass (const CDSP& core, const Rows& r, Part part, double sampleRate)
    {
        const int begin = part.first, end = part.first + part.frames;
        double* __restrict release = r.release;
        const double* __restrict sums = r.sums;
        const double* __restrict peaks = r.lowPeak;
        const double perEntry = 1.0 / core.rmsLength, perMs = sampleRate * 0.001;
        // The fast release's time is 1.6 + 348.4 rms/v ms, here over v, in one division.
        for (int i = begin; i < end; ++i)
        {
            const double rms = std::sqrt (sums[i] * perEntry) + 0.00001;
            const double v = peaks[i] + 0.00001;
            const double arg = lnOnePercent * v / ((1.6 * v + 348.4 * rms) * perMs);
            release[i] = v < rms ? 1.0 : arg;
        }

        const V long350 = splat<V> (core.rate.tcRelease350);
        for (int i = begin; i < end; i += lanesOf<V>)
        {
            const V arg = load<V> (release + i);
            store (release + i, arg > 0.0 ? long350 : expOf<V> (arg));
        }
        for (int i = begin; i < end; i += lanesOf<V>)
        {
            const V highs = load<V> (r.highsLevel + i);
            const auto silent = highs == 0.0;
            store (r.highsDb + i,
                   silent ? splat<V> (floorDb) : dbPerNeper * logOf<V> (silent ? splat<V> (1.0) : highs));
        }
    }

    // The low stages' gains, and the bus: both low stages, the sub band's share by
    // Bottom and the low-mids by Warm (the low-mid stage's gain is undone on the bus).
    // Each loop holds one step of the chain from level to gain, so the processor
    // can overlap several vectors of frames.
    template <typename V>
    static MURKWELL_ALWAYS_INLINE void stageGainPass (const Rows& r, Part part, bool mono)
    {
        const int begin = part.first, end = part.first + part.frames;
        for (int i = begin; i < end; i += lanesOf<V>)
        {
            store (r.stage1 + i, levelDb (load<V> (r.stage1 + i)));
            store (r.stage2 + i, levelDb (load<V> (r.stage2 + i)));
        }
        for (int i = begin; i < end; i += lanesOf<V>)
        {
            const V gB = load<V> (r.gB + i), gW = load<V> (r.gW + i), B = load<V> (r.B + i), W = load<V> (r.W + i);
            // Bottom's gain enters the low threshold as a plain factor.
            const V lowThreshold = load<V> (r.highsDb + i) + 6.0 + gB;
            const V g1 = expOf<V> (curveGain (load<V> (r.stage1 + i), lowThreshold, 100.0, 10.4) * nepersPerDb);
            const V g2 = expOf<V> (curveGain (load<V> (r.stage2 + i), lowThreshold, 100.0, 10.4) * nepersPerDb);

            const V o1L = g1 * (gB * load<V> (r.lowL + i)), o2L = g2 * (gB * load<V> (r.subL + i));
            const V warmL = 0.6 * W * (gW * load<V> (r.lowMidL + i));
            V right{};
            if (! mono)
            {
                const V o1R = g1 * (gB * load<V> (r.lowR + i)), o2R = g2 * (gB * load<V> (r.subR + i));
                const V warmR = 0.6 * W * (gW * load<V> (r.lowMidR + i));
                right = o1R + B * o2R + warmR;
            }
            store (r.bus + i, 0.5 * ((o1L + B * o2L + warmL) + right));
        }
    }

    // The bus stage's gain, and the highs ducked by a fifth of its reduction (in dB)
    // plus the compressed bus.
    template <typename V>
    static MURKWELL_ALWAYS_INLINE void outputPass (const Rows& r, const Io& io, Part part)
    {
        constexpr int width = lanesOf<V>;
        const int begin = part.first, end = part.first + part.frames;
        double* const gainDb = r.busLevel; // the level is read once, then overwritten
        for (int i = begin; i < end; i += width)
            store (gainDb + i, curveGain (levelDb (load<V> (r.busLevel + i)), load<V> (r.highsDb + i) + 5.5, 1.5, 3.0));

        for (int i = begin; i < end; i += width)
        {
            const V g = load<V> (gainDb + i);
            const auto unity = g == 0.0;
            // The duck is a fifth of the bus gain in dB, so the bus gain is its fifth
            // power: three products in place of a second exponential, a few ulp apart.
            const V fifth = expOf<V> (0.2 * g * nepersPerDb);
            const V squared = fifth * fifth;
            const V o4 = (unity ? splat<V> (1.0) : squared * squared * fifth) * load<V> (r.bus + i);
            const V duck = unity ? splat<V> (1.0) : fifth;
            const V left = load<V> (r.highL + i) * duck + o4;
            const V right = load<V> (r.highR + i) * duck + o4;
            if (i + width <= end)
            {
                store (io.outL + i, left);
                if (! io.mono)
                    store (io.outR + i, right);
                continue;
            }
            // The last, partial vector: only the frames of the block leave.
            double lastL[static_cast<std::size_t> (width)], lastR[static_cast<std::size_t> (width)];
            store (lastL, left);
            store (lastR, right);
            const auto rest = static_cast<std::size_t> (end - i) * sizeof (double);
            std::memcpy (io.outL + i, lastL, rest);
            if (! io.mono)
                std::memcpy (io.outR + i, lastR, rest);
        }
    }

    static void scalar (CDSP& core, const Io& io) { run<double> (core, io); }
#if MURKWELL_VECTOR_MATH
    static void twoLane (CDSP& core, const Io& io)
    {
        run<Pair> (core, io);
    }
#endif
#if MURKWELL_WIDE_LANES
    using Four = double __attribute__ ((vector_size (32)));
    using Eight = double __attribute__ ((vector_size (64)));
    // The passes compiled for AVX2 and for AVX-512 (whose masks make the selects of
    // the flush and the curves cheaper). Contraction stays off, so every build does
    // the same IEEE operations in each lane and gives the same results.
    __attribute__ ((target ("avx2"))) static void fourLane (CDSP& core, const Io& io)
    {
        run<Four> (core, io);
    }
    __attribute__ ((target ("avx512f,avx512vl,avx512dq"))) static void eightLane (CDSP& core, const Io& io)
    {
        run<Eight> (core, io);
    }
#endif
};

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

    auto* const stages = [this]
    {
        switch (math)
        {
#if MURKWELL_WIDE_LANES
            case MathPath::eightLane:
                return &BlockPasses::eightLane;
            case MathPath::fourLane:
                return &BlockPasses::fourLane;
#endif
#if MURKWELL_VECTOR_MATH
            case MathPath::twoLane:
                return &BlockPasses::twoLane;
#endif
            default:
                return &BlockPasses::scalar;
        }
    }();

    for (int done = 0; done < numFrames;)
    {
        const int n = std::min (numFrames - done, stageCapacity);
        stages (*this, { inL + done, inR + done, outL + done, mono ? nullptr : outR + done, n, sampleRate,
                         bottom + done, warm + done, enableBottom + done, enableWarm + done, mono });
        done += n;
    }
}
