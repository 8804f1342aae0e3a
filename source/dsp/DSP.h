#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The sound of Murkwell, one sample frame at a time.
//
// The input is split at 150 Hz. The part above passes through, ducked by one fifth
// (in dB) of the bass bus's gain reduction. The low band, a 56 Hz band and a 284 Hz
// band are compressed against the level of the highs (above 800 Hz) and summed into
// one mono bass bus, which is compressed once more and put back in place of the
// input's own low part. Bottom lifts the low and sub bands, the low-pass resonance
// and the sub band's share of the bus; Warm sets the 284 Hz band's share.
//
// A plain record: no framework, no virtual functions, all state in fixed arrays
// except the level window. Everything that depends only on the sample rate and the
// two amounts is cached and recomputed when they change; the filter recursion and
// the envelope followers keep exactly the rounding of the direct formulas.
struct CDSP
{
    static constexpr int maxSections = 32;
    static constexpr int maxChannels = 8;
    static constexpr int envSlots = 8;

    enum Section
    {
        LP = 0,     // low-pass at 150 Hz
        SUB = 1,    // band-pass at 56 Hz
        LOWMID = 2, // band-pass at 284 Hz
        HP = 3      // high-pass at 800 Hz
    };

    // Envelope levels (linear). Row 0 left, row 1 right. Slot 0: high-band detector,
    // slot 1: low-mid detector (row 0 only); slots 2..5: compressor stages 1..4.
    double env[2][envSlots]{};

    // The coefficients in use for each section.
    double a0[maxSections]{}, a1[maxSections]{}, a2[maxSections]{};
    double b0[maxSections]{}, b1[maxSections]{}, b2[maxSections]{};

    // Direct Form I memories per section and channel.
    double x1[maxSections][maxChannels]{}, x2[maxSections][maxChannels]{};
    double y1[maxSections][maxChannels]{}, y2[maxSections][maxChannels]{};

    // Level window: squared low-band peaks of the last 400 ms.
    double rmsSum = 0.0;
    std::int32_t rmsIndex = 0;
    std::vector<double> rmsWindow; // storage; only the first rmsLength entries are the window
    std::int32_t rmsLength = 0;    // 0 means there is no window
    double windowRate = 0.0;

    // How the block path computes its logarithms and exponentials: one value at a
    // time with the C++ library, or the core's own vector routines two, four or
    // eight lanes wide (every lane gives the same bits; four and eight need AVX2
    // and AVX-512 on x86-64, and those paths also run the block's other passes
    // compiled for AVX2 and AVX-512, which do the same IEEE operations). The widest
    // the processor offers is chosen on construction; a narrower one can be asked
    // for (the tests run every path), a wider one than the processor has is never
    // used.
    enum class MathPath
    {
        scalar = 0,
        twoLane = 1,
        fourLane = 2,
        eightLane = 3
    };

    static MathPath widestMathPath() noexcept;
    void setMathPath (MathPath wanted) noexcept;
    MathPath mathPath() const noexcept { return math; }

    // One frame. outR is written only when mono is false; the outputs may alias
    // the samples the inputs were read from.
    void DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate, double bottom, double warm,
                    bool enableBottom, bool enableWarm, bool mono);

    // One stereo-linked soft-knee compressor stage on env slot `slot`; returns the
    // gain reduction in dB (>= 0).
    double comp2 (int slot, double inA, double inB, double sampleRate, double attackMs, double* outA, double* outB,
                  double releaseMs, double thresholdDb, double ratio, double kneeDb, bool mono);

    // A block of frames, with the same results as DoProcess frame by frame (within a
    // few ulp of the gains; the filters and the level window bit for bit). The
    // amounts and switches are per frame, so automation inside a block lands on the
    // frame it belongs to. outR is written only when mono is false (it may then be
    // null); each output may be the very array of an input. Never allocates unless
    // the sample rate differs from the one the level window was sized for. Blocks
    // longer than blockCapacity() are processed in pieces; without a capacity (never
    // prepared) the frames go through DoProcess. Needs flush-to-zero like DoProcess.
    void ProcessBlock (const double* inL, const double* inR, double* outL, double* outR, int numFrames,
                       double sampleRate, const double* bottom, const double* warm, const bool* enableBottom,
                       const bool* enableWarm, bool mono);

    // Back to the initial state (filters, envelopes, level window), with a zeroed
    // window already sized for `sampleRate` so the first frame need not allocate.
    void reset (double sampleRate);

    // The same, and sizes the block path's working arrays for blocks of up to
    // `maxBlockFrames` (at most maxStageFrames are staged at once).
    void reset (double sampleRate, int maxBlockFrames);

    // Frames the block path stages at once; 0 before the first reset with a block size.
    int blockCapacity() const noexcept { return stageCapacity; }

    static constexpr int maxStageFrames = 256; // the working arrays stay within the L2 cache

    // Entries of the level window at a sample rate (400 ms, at least one entry).
    static std::int32_t windowLengthFor (double sampleRate) noexcept;

    // The largest magnitude that enters the core: +60 dBFS, far above any real
    // signal. A burst beyond it (up to the float maximum) is held there, so the
    // squares in the level window stay small enough that the rounding they leave
    // in its running sum is negligible once the burst has passed, and nothing in
    // the core can overflow.
    static constexpr double inputLimit = 1000.0;

    // How a sample enters the core: magnitudes below 1e-8 and values that are not
    // finite numbers become exact zeros; finite magnitudes above inputLimit are
    // held at it.
    static double sanitiseInput (double x) noexcept
    {
        const double magnitude = std::abs (x);
        if (! (magnitude >= 1e-8 && magnitude <= std::numeric_limits<double>::max()))
            return 0.0;
        return magnitude <= inputLimit ? x : std::copysign (inputLimit, x);
    }

    // Whether the filters can run at a sample rate: the 800 Hz high-pass needs its
    // corner below Nyquist. Below that (or without a rate) the core must not run.
    static bool canRunAt (double sampleRate) noexcept { return sampleRate > 1600.0 && std::isfinite (sampleRate); }

    // How an amount enters the core: kept to 0..1, and 0 for a value that is not a
    // number, so no path into the core can turn the coefficients into NaN.
    static double usableAmount (double amount) noexcept
    {
        if (amount >= 0.0)
            return amount <= 1.0 ? amount : 1.0;
        return 0.0;
    }

private:
    struct RateCache
    {
        double sampleRate = -1.0;
        double lpCos = 0.0, lpSin = 0.0;
        double tcAttack15 = 0.0, tcAttack60 = 0.0, tcBandRise = 0.0, tcBandFall = 0.0, tcRelease350 = 0.0;
    };

    struct AmountCache
    {
        double bottom = -1.0, warm = -1.0;
        double gainBottom = 1.0, gainWarm = 1.0;
    };

    RateCache rate;
    AmountCache amounts;

    MathPath math = widestMathPath();

    // The block path's working arrays: one row of stageCapacity values per Row.
    enum Row
    {
        rowBottom,
        rowWarm,
        rowGainBottom,
        rowGainWarm,
        rowLowL,
        rowLowR,
        rowSubL,
        rowSubR,
        rowLowMidL,
        rowLowMidR,
        rowHighL,
        rowHighR,
        rowLowPassA0,
        rowLowPassA2,
        rowLowPeak,
        rowSums,
        rowRelease,
        rowHighsLevel,
        rowHighsDb,
        rowStage1,
        rowStage2,
        rowBus,
        rowBusLevel,
        rowCount
    };
    std::vector<double> scratch;
    int stageCapacity = 0;

    // Rows are padded to whole vectors of eight and start on 64-byte boundaries, so
    // the vector passes run over whole vectors only.
    static constexpr int rowAlignment = 8;
    static int rowStride (int capacity) noexcept { return (capacity + rowAlignment - 1) / rowAlignment * rowAlignment; }
    double* row (Row r) noexcept
    {
        const auto base = (reinterpret_cast<std::uintptr_t> (scratch.data()) + 63) & ~std::uintptr_t{ 63 };
        return reinterpret_cast<double*> (base) +
               static_cast<std::size_t> (r) * static_cast<std::size_t> (rowStride (stageCapacity));
    }
    friend struct BlockPasses;

    void allocateWindow (double sampleRate);
    void prepareRate (double sampleRate);
    void setLowPassResonance (double bottom);
    void setAmounts (double bottom, double warm);
    void filterPair (int section, double inL, double inR, double& outL, double& outR) noexcept;
    double compressStage (int slot, double inA, double inB, double attackCoeff, double releaseCoeff, double thresholdDb,
                          double ratio, double kneeDb, bool mono, double* outA, double* outB) noexcept;
    void followLevels (int slot, double inA, double inB, double attackCoeff, double releaseCoeff) noexcept;
};
