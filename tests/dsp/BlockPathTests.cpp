/*
 * Checks the block path, CDSP::ProcessBlock, against LiteralDSP fed frame by frame and against
 * CDSP's own per-frame DoProcess. movingControls builds per-frame automation, literalOutput turns
 * a signal and controls into the reference output, and blockOutput feeds a CDSP in chunks as a
 * Plan dictates. availablePaths gives the math paths to try. Each case makes a fresh CDSP, calls
 * setMathPath and then reset with a rate and prepared size, and only then processes. Outputs must
 * match within 1e-12, or exactly where stated, and some cases also compare the cores' internal
 * filter and window fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DSP.h"
#include "FlushDenormals.h"
#include "LiteralDSP.h"
#include "TestSignals.h"

// The block path against the literal formulas and against DoProcess: every block
// size, every vector width this processor offers, automation inside blocks.
namespace
{
// Per-frame controls as a host's automation would give them: both amounts moving
// all the time, Warm and Bottom switched off and on now and then.
struct Controls
{
    // One amount per frame, indexed by the same frame number as the signal, so that a block
    // starting at frame p reads its amounts from index p onwards.
    std::vector<double> bottom, warm;
    // Held as bool arrays rather than std::vector<bool>, because ProcessBlock takes a pointer to
    // bool, and the packed vector<bool> cannot hand out one.
    std::unique_ptr<bool[]> enableBottom, enableWarm;
};

// Amounts follow slow sine and cosine curves of time and stay within 0 to 1. enableBottom is on
// for the first 0.55 s of every 0.7 s, and enableWarm for the first 0.45 s of every 0.6 s, so
// every long run crosses several switch edges.
Controls movingControls (double fs, std::size_t frames)
{
    // make_unique<bool[]> value-initialises the arrays to false, and the loop below then writes
    // every frame, so no entry is left unset.
    Controls c{ std::vector<double> (frames), std::vector<double> (frames), std::make_unique<bool[]> (frames),
                std::make_unique<bool[]> (frames) };
    for (std::size_t i = 0; i < frames; ++i)
    {
        // Time in seconds, so the same pattern in time is kept at every rate: at 48 kHz frame
        // 24000 is t = 0.5, and at 96 kHz that is frame 48000.
        const double t = static_cast<double> (i) / fs;
        c.bottom[i] = 0.5 + 0.5 * std::sin (t * 3.1);
        c.warm[i] = 0.5 + 0.5 * std::cos (t * 1.7);
        // For example, t = 0.6 gives fmod 0.6, which is not below 0.55, so Bottom is off; t = 0.75
        // gives 0.05, so it is on again.
        c.enableBottom[i] = std::fmod (t, 0.7) < 0.55;
        c.enableWarm[i] = std::fmod (t, 0.6) < 0.45;
    }
    return c;
}

struct Output
{
    std::vector<double> left, right;
};

// Reference output from one LiteralDSP run frame by frame. In mono the left sample is passed for
// both inputs, which is what blockOutput gives the core, so both sides see the same inputs.
Output literalOutput (const StereoSignal& s, const Controls& c, double fs, bool mono)
{
    auto literal = std::make_unique<LiteralDSP>();
    Output out{ std::vector<double> (s.left.size()), std::vector<double> (s.left.size()) };
    for (std::size_t i = 0; i < s.left.size(); ++i)
        literal->DoProcess (s.left[i], mono ? s.left[i] : s.right[i], &out.left[i], &out.right[i], fs, c.bottom[i],
                            c.warm[i], c.enableBottom[i], c.enableWarm[i], mono);
    return out;
}

// How a host hands over the audio: block sizes cycled through in order, the core
// prepared for `prepared` frames, and the output written over the input or not.
struct Plan
{
    // Label used in failure messages.
    const char* name;
    // Sizes asked for in turn, wrapping round; an entry may be 0 or larger than the prepared size.
    std::vector<int> sizes;
    // Block size passed to CDSP::reset.
    int prepared;
    // When true, the input pointers point into the output buffers, so the core reads and writes
    // the same memory.
    bool inPlace;
};

// Filler for the right output. Mono passes no right output pointer, so in mono every right entry
// must still hold this value afterwards.
constexpr double untouched = 12345.0;

// Walks the signal in consecutive calls to ProcessBlock, the control arrays offset by the same
// position as the audio, and returns both outputs.
Output blockOutput (CDSP& core, const StereoSignal& s, const Controls& c, double fs, bool mono, const Plan& plan)
{
    const std::size_t frames = s.left.size();
    // In place, out.left begins as a copy of the left input, because the core will read its input
    // from there.
    Output out{ plan.inPlace ? s.left : std::vector<double> (frames), std::vector<double> (frames, untouched) };
    // A local right input: in mono it is a copy of the left, matching literalOutput.
    std::vector<double> right = mono ? s.left : s.right;
    // In-place stereo also starts the right output as the right input; in mono it keeps the filler
    // value.
    if (plan.inPlace && ! mono)
        out.right = right;

    std::size_t position = 0;
    // Ends once position reaches frames. A 0 entry in the sizes makes a zero-length call that
    // advances nothing, and the next call takes the following size.
    for (std::size_t call = 0; position < frames; ++call)
    {
        // For sizes { 1, 300, 17, 0, 1000, 64, 5, 511 }, call 3 asks for 0 frames, and call 8
        // wraps round to 1 again.
        const auto wanted = static_cast<std::size_t> (plan.sizes[call % plan.sizes.size()]);
        // Only the last call is shortened. For example, with 96000 frames and blocks of 4096, 23
        // full calls cover 94208 frames and a 24th call takes the remaining 1792.
        const std::size_t n = std::min (wanted, frames - position);
        const double* inL = plan.inPlace ? &out.left[position] : &s.left[position];
        const double* inR = plan.inPlace && ! mono ? &out.right[position] : &right[position];
        // Mono passes nullptr for the right output. Every control pointer starts at position, so
        // frame position + k of this call uses control entry position + k.
        core.ProcessBlock (inL, inR, &out.left[position], mono ? nullptr : &out.right[position], static_cast<int> (n),
                           fs, &c.bottom[position], &c.warm[position], &c.enableBottom[position],
                           &c.enableWarm[position], mono);
        position += n;
    }
    return out;
}

// Keeps each of the four paths whose enumerator value is no greater than that of
// CDSP::widestMathPath(), tried from eightLane down to scalar, so the result keeps that order.
std::vector<CDSP::MathPath> availablePaths()
{
    std::vector<CDSP::MathPath> paths;
    for (const auto p :
         { CDSP::MathPath::eightLane, CDSP::MathPath::fourLane, CDSP::MathPath::twoLane, CDSP::MathPath::scalar })
        if (static_cast<int> (p) <= static_cast<int> (CDSP::widestMathPath()))
            paths.push_back (p);
    return paths;
}
} // namespace

// For three rates, in stereo and in mono, one reference is computed and then every path is
// compared against it under every plan.
TEST (BlockPath, EveryBlockSizeAndMathPathMatchesTheLiteralFormulas)
{
    FlushDenormals ftz;
    // The plans cover single frames, blocks smaller than the prepared size (7 against 512),
    // in-place runs, and one large block. The last plan mixes a 0 and sizes above its prepared 300
    // (1000 and 511).
    const Plan plans[] = {
        { "blocks of 1", { 1 }, 1, false },
        { "blocks of 7", { 7 }, 512, false },
        { "blocks of 64 in place", { 64 }, 64, true },
        { "blocks of 512", { 512 }, 512, false },
        { "blocks of 4096", { 4096 }, 4096, false },
        { "changing sizes, some beyond the prepared size", { 1, 300, 17, 0, 1000, 64, 5, 511 }, 300, true },
    };
    const auto paths = availablePaths();
    // Makes sure the loops below compare at least one path.
    ASSERT_FALSE (paths.empty());

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const bool mono : { false, true })
        {
            const auto signal = makeMusicLikeSignal (fs, 2.0, 5);
            const auto controls = movingControls (fs, signal.left.size());
            // The reference depends only on the signal, controls, rate and mode, so it is computed
            // once and shared by all paths and plans.
            const auto expected = literalOutput (signal, controls, fs, mono);

            for (const auto path : paths)
                for (const auto& plan : plans)
                {
                    // Names plan, mode, rate and path in every failure message.
                    const std::string where = plan.name + std::string (mono ? ", mono, " : ", stereo, ") +
                                              std::to_string (fs) + " Hz, path " +
                                              std::to_string (static_cast<int> (path));
                    // A new core for each path and plan, so no filter or window state carries over
                    // from an earlier run.
                    auto core = std::make_unique<CDSP>();
                    core->setMathPath (path);
                    // Confirms the core reports the requested path, so a run is never counted for
                    // a path it did not use.
                    ASSERT_EQ (core->mathPath(), path);
                    core->reset (fs, plan.prepared);
                    const auto got = blockOutput (*core, signal, controls, fs, mono, plan);

                    // Running maximum over both channels, so a failed assertion reports the first
                    // frame at which the error went above 1e-12.
                    double worst = 0.0;
                    for (std::size_t i = 0; i < signal.left.size(); ++i)
                    {
                        worst = std::max (worst, std::abs (got.left[i] - expected.left[i]));
                        if (mono)
                        {
                            // The core must not have written to the right buffer in mono.
                            ASSERT_EQ (got.right[i], untouched) << where << " frame " << i;
                        }
                        else
                        {
                            worst = std::max (worst, std::abs (got.right[i] - expected.right[i]));
                        }
                        ASSERT_LE (worst, 1e-12) << where << " frame " << i;
                    }
                }
        }
}

// Controls that hold still for most of a block and change once inside it: a block
// whose controls all hold still takes the cached amounts, so a single change in any
// one of them (an amount or a switch) must still land on its own frame.
TEST (BlockPath, OneControlChangingInsideAStillBlockLandsOnItsFrame)
{
    // Uses one rate, stereo only, and blocks of exactly 512 prepared for 512. Each row of the
    // changes table edits one control, and the result is compared with the literal reference on
    // every path.
    FlushDenormals ftz;
    const double fs = 48000.0;
    const auto signal = makeMusicLikeSignal (fs, 0.5, 3);
    const std::size_t frames = signal.left.size();
    // Captureless lambdas convert to plain function pointers, so the table can hold them as void
    // (*) (Controls&, std::size_t).
    const struct
    {
        const char* name;
        void (*change) (Controls&, std::size_t frame);
    } changes[] = {
        { "nothing changes", [] (Controls&, std::size_t) {} },
        { "Bottom steps", [] (Controls& c, std::size_t i) { c.bottom[i] = 0.9; } },
        { "Warm steps", [] (Controls& c, std::size_t i) { c.warm[i] = 0.1; } },
        { "Bottom switched off", [] (Controls& c, std::size_t i) { c.enableBottom[i] = false; } },
        { "Warm switched off", [] (Controls& c, std::size_t i) { c.enableWarm[i] = false; } },
    };

    for (const auto& change : changes)
    {
        // Baseline: Bottom 0.6 and Warm 0.4 for every frame, with both switches on for every
        // frame.
        Controls c{ std::vector<double> (frames, 0.6), std::vector<double> (frames, 0.4),
                    std::make_unique<bool[]> (frames), std::make_unique<bool[]> (frames) };
        std::fill (c.enableBottom.get(), c.enableBottom.get() + frames, true);
        std::fill (c.enableWarm.get(), c.enableWarm.get() + frames, true);
        // From frame 100 of the second block of 512 on, and back at the fourth.
        for (std::size_t i = 512 + 100; i < 3 * 512; ++i)
            change.change (c, i);
        // The reference is built after the edit, so it carries the change frame for frame.
        const auto expected = literalOutput (signal, c, fs, false);

        for (const auto path : availablePaths())
        {
            auto core = std::make_unique<CDSP>();
            core->setMathPath (path);
            core->reset (fs, 512);
            // With 512-frame blocks the edit spans frames 612 to 1535. It begins inside block 1,
            // keeps all of block 2 still at the new value, and ends exactly where block 3 begins,
            // so any held amounts have to be renewed on the way in and on the way back.
            const auto got = blockOutput (*core, signal, c, fs, false, { "blocks of 512", { 512 }, 512, false });
            for (std::size_t i = 0; i < frames; ++i)
            {
                ASSERT_NEAR (got.left[i], expected.left[i], 1e-12)
                    << change.name << ", path " << static_cast<int> (path) << ", frame " << i;
                ASSERT_NEAR (got.right[i], expected.right[i], 1e-12)
                    << change.name << ", path " << static_cast<int> (path) << ", frame " << i;
            }
        }
    }
}

// The filters and the level window are the formulas bit for bit on either path;
// frames through DoProcess and blocks may follow one another, and a new rate
// between blocks starts a fresh window just as it does between frames.
TEST (BlockPath, FiltersAndWindowStayBitForBitWithDoProcessAcrossRateChanges)
{
    // Three processors share one signal: blocks mixes ProcessBlock and DoProcess on the path under
    // test, frames takes every frame through DoProcess, and literal gives the reference. After
    // each call, blocks and frames must hold identical internal state.
    FlushDenormals ftz;
    const auto signal = makeMusicLikeSignal (48000.0, 1.0, 9);
    const auto controls = movingControls (48000.0, signal.left.size());
    // The rate changes every 9000 frames: 0 to 8999 uses 48000, 9000 to 17999 uses 44100, 27000 to
    // 35999 uses 8000, and at 36000 it wraps round to 48000.
    const double rates[] = { 48000.0, 44100.0, 96000.0, 8000.0 };

    for (const auto path : availablePaths())
    {
        auto blocks = std::make_unique<CDSP>();
        auto frames = std::make_unique<CDSP>();
        auto literal = std::make_unique<LiteralDSP>();
        blocks->setMathPath (path);
        // Prepared for 256, while most calls below ask for 700, so the block path also runs above
        // its prepared size.
        blocks->reset (48000.0, 256);
        // Reset with a rate only, never prepared with a block size.
        frames->reset (48000.0);

        std::vector<double> outL (signal.left.size()), outR (signal.left.size());
        std::size_t position = 0;
        for (int call = 0; position < signal.left.size(); ++call)
        {
            // The rate is chosen at the start of each call, and all three processors use that same
            // fs for every frame of the call, even when the call crosses a 9000 boundary.
            const double fs = rates[(position / 9000) % 4];
            // Calls 0 to 3 take 700 frames each, covering 0 to 2799, and call 4 takes the single
            // frame 2800 through DoProcess on the block core; the pattern then repeats.
            const std::size_t n = std::min<std::size_t> (call % 5 == 4 ? 1 : 700, signal.left.size() - position);
            if (n == 1)
                blocks->DoProcess (signal.left[position], signal.right[position], &outL[position], &outR[position], fs,
                                   controls.bottom[position], controls.warm[position], controls.enableBottom[position],
                                   controls.enableWarm[position], false);
            else
                blocks->ProcessBlock (&signal.left[position], &signal.right[position], &outL[position], &outR[position],
                                      static_cast<int> (n), fs, &controls.bottom[position], &controls.warm[position],
                                      &controls.enableBottom[position], &controls.enableWarm[position], false);

            // The per-frame core and the literal are fed the same frames, and the mixed output
            // must match the literal within 1e-12.
            for (std::size_t i = position; i < position + n; ++i)
            {
                double fL = 0, fR = 0, lL = 0, lR = 0;
                frames->DoProcess (signal.left[i], signal.right[i], &fL, &fR, fs, controls.bottom[i], controls.warm[i],
                                   controls.enableBottom[i], controls.enableWarm[i], false);
                literal->DoProcess (signal.left[i], signal.right[i], &lL, &lR, fs, controls.bottom[i], controls.warm[i],
                                    controls.enableBottom[i], controls.enableWarm[i], false);
                ASSERT_NEAR (outL[i], lL, 1e-12) << "frame " << i;
                ASSERT_NEAR (outR[i], lR, 1e-12) << "frame " << i;
            }
            position += n;

            // Filter histories of every section and channel, the LP coefficients, the level
            // window's sum, index and length, and the first two envelope entries must match
            // exactly, not just closely.
            for (int section = CDSP::LP; section <= CDSP::HP; ++section)
                for (int ch = 0; ch < 2; ++ch)
                {
                    ASSERT_EQ (blocks->x1[section][ch], frames->x1[section][ch]);
                    ASSERT_EQ (blocks->x2[section][ch], frames->x2[section][ch]);
                    ASSERT_EQ (blocks->y1[section][ch], frames->y1[section][ch]);
                    ASSERT_EQ (blocks->y2[section][ch], frames->y2[section][ch]);
                }
            ASSERT_EQ (blocks->a0[CDSP::LP], frames->a0[CDSP::LP]);
            ASSERT_EQ (blocks->a2[CDSP::LP], frames->a2[CDSP::LP]);
            ASSERT_EQ (blocks->rmsSum, frames->rmsSum);
            ASSERT_EQ (blocks->rmsIndex, frames->rmsIndex);
            ASSERT_EQ (blocks->rmsLength, frames->rmsLength);
            ASSERT_EQ (blocks->env[0][0], frames->env[0][0]);
            ASSERT_EQ (blocks->env[0][1], frames->env[0][1]);
        }
    }
}

// Whatever the path: amounts that are not numbers or lie beyond the ends act as the
// nearest usable ones; silence from the zero state stays exact zeros; a core never
// prepared with a block size runs its frames through DoProcess.
TEST (BlockPath, UnusableAmountsSilenceAndAnUnpreparedCoreBehaveAsFrames)
{
    FlushDenormals ftz;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row gives the amounts handed to the core and the amounts they must act as: NaN as 0,
    // values beyond the ends as 0 or 1, so 7.5 acts as 1 and -3 as 0.
    const struct
    {
        double givenBottom, givenWarm, usableBottom, usableWarm;
    } amounts[] = { { nan, nan, 0.0, 0.0 }, { inf, -inf, 1.0, 0.0 }, { 7.5, -3.0, 1.0, 0.0 }, { -inf, inf, 0.0, 1.0 } };
    const auto signal = makeMusicLikeSignal (48000.0, 0.5);
    const int n = static_cast<int> (signal.left.size());
    // One all-true array serves as both switch inputs.
    const auto on = std::make_unique<bool[]> (signal.left.size());
    std::fill (on.get(), on.get() + n, true);

    for (const auto path : availablePaths())
    {
        for (const auto& a : amounts)
        {
            const std::vector<double> givenB (signal.left.size(), a.givenBottom),
                givenW (signal.left.size(), a.givenWarm);
            const std::vector<double> usableB (signal.left.size(), a.usableBottom),
                usableW (signal.left.size(), a.usableWarm);
            // x receives the unusable amounts and y the usable ones, with the same path and the
            // same preparation, so their outputs must be identical and finite.
            CDSP x, y;
            x.setMathPath (path);
            y.setMathPath (path);
            x.reset (48000.0, 512);
            y.reset (48000.0, 512);
            std::vector<double> xL (signal.left.size()), xR (xL), yL (xL), yR (xL);
            // The whole signal goes in one call, whatever its length compared with the prepared
            // 512.
            x.ProcessBlock (signal.left.data(), signal.right.data(), xL.data(), xR.data(), n, 48000.0, givenB.data(),
                            givenW.data(), on.get(), on.get(), false);
            y.ProcessBlock (signal.left.data(), signal.right.data(), yL.data(), yR.data(), n, 48000.0, usableB.data(),
                            usableW.data(), on.get(), on.get(), false);
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<std::size_t> (i);
                ASSERT_TRUE (std::isfinite (xL[k]) && std::isfinite (xR[k]));
                ASSERT_EQ (xL[k], yL[k]) << i;
                ASSERT_EQ (xR[k], yR[k]) << i;
            }
        }

        // Zero input with both amounts at 1 and both stages on. The outputs start at 1.0, so any
        // frame the core did not write, or wrote as non-zero, fails the all-zero check.
        CDSP quiet;
        quiet.setMathPath (path);
        quiet.reset (48000.0, 512);
        const std::vector<double> zeros (48000, 0.0), ones (48000, 1.0);
        std::vector<double> outL (48000, 1.0), outR (48000, 1.0);
        const auto quietOn = std::make_unique<bool[]> (48000);
        std::fill (quietOn.get(), quietOn.get() + 48000, true);
        quiet.ProcessBlock (zeros.data(), zeros.data(), outL.data(), outR.data(), 48000, 48000.0, ones.data(),
                            ones.data(), quietOn.get(), quietOn.get(), false);
        EXPECT_TRUE (std::all_of (outL.begin(), outL.end(), [] (double v) { return v == 0.0; }));
        EXPECT_TRUE (std::all_of (outR.begin(), outR.end(), [] (double v) { return v == 0.0; }));
    }

    // unprepared never had setMathPath or reset called. Its block output must equal, exactly, a
    // second untouched core run through DoProcess with constant amounts 0.8 and 0.3 and both
    // stages on.
    CDSP unprepared, frames;
    const std::vector<double> bottom (signal.left.size(), 0.8), warm (signal.left.size(), 0.3);
    std::vector<double> outL (signal.left.size()), outR (outL);
    unprepared.ProcessBlock (signal.left.data(), signal.right.data(), outL.data(), outR.data(), n, 48000.0,
                             bottom.data(), warm.data(), on.get(), on.get(), false);
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        double l = 0, r = 0;
        frames.DoProcess (signal.left[k], signal.right[k], &l, &r, 48000.0, 0.8, 0.3, true, true, false);
        ASSERT_EQ (outL[k], l) << i;
        ASSERT_EQ (outR[k], r) << i;
    }
}

// The loudest input that reaches the core (a burst of the float maximum, held at the
// input limit), on every math path and frame by frame: every output is finite, and
// 10 s later the output is back on the burst-free one within 1e-4.
TEST (BlockPath, LoudestBurstStaysFiniteAndLeavesNoTraceOnEveryPath)
{
    FlushDenormals ftz;
    const double fs = 48000.0;
    // The quiet signal serves as the reference. The loud copy carries a 256-frame burst starting
    // at frame 48000 that flips sign every frame, with the right channel the negation of the left,
    // and is passed through sanitiseInput as the core's input would be.
    const auto quiet = makeMusicLikeSignal (fs, 11.5);
    auto loud = quiet;
    const std::size_t burstStart = 48000, burstEnd = burstStart + 256;
    for (std::size_t i = burstStart; i < burstEnd; ++i)
    {
        const double burst = i % 2 == 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
        loud.left[i] = CDSP::sanitiseInput (burst);
        loud.right[i] = CDSP::sanitiseInput (-burst);
    }
    const int n = static_cast<int> (quiet.left.size());
    const auto c = movingControls (fs, quiet.left.size());
    // The comparison starts 10 s of frames after the burst ends, that is at frame 48256 + 480000 =
    // 528256.
    const std::size_t recovered = burstEnd + static_cast<std::size_t> (10.0 * fs);

    // A path of -1 is DoProcess frame by frame.
    std::vector<int> paths{ -1 };
    // The math paths follow -1, stored as their enumerator values.
    for (const auto path : availablePaths())
        paths.push_back (static_cast<int> (path));

    for (const int path : paths)
    {
        SCOPED_TRACE (testing::Message() << "math path " << path);
        // Each call builds its own core, so the reference run and the loud run share no state.
        // Path -1 uses no reset and no setMathPath; every other path is prepared for 512 and takes
        // the whole signal in one call.
        auto run = [&] (const StereoSignal& s)
        {
            auto core = std::make_unique<CDSP>();
            Output out{ std::vector<double> (s.left.size()), std::vector<double> (s.left.size()) };
            if (path < 0)
            {
                for (std::size_t i = 0; i < s.left.size(); ++i)
                    core->DoProcess (s.left[i], s.right[i], &out.left[i], &out.right[i], fs, c.bottom[i], c.warm[i],
                                     c.enableBottom[i], c.enableWarm[i], false);
                return out;
            }
            core->setMathPath (static_cast<CDSP::MathPath> (path));
            core->reset (fs, 512);
            core->ProcessBlock (s.left.data(), s.right.data(), out.left.data(), out.right.data(), n, fs,
                                c.bottom.data(), c.warm.data(), c.enableBottom.get(), c.enableWarm.get(), false);
            return out;
        };
        // Reference and loud runs use identical controls and the same path, so any lasting
        // difference comes from the burst alone.
        const auto reference = run (quiet), out = run (loud);
        double worstAfter = 0.0;
        for (std::size_t i = 0; i < quiet.left.size(); ++i)
        {
            // Every frame must be finite, including those during the burst.
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
            if (i >= recovered)
                worstAfter = std::max ({ worstAfter, std::abs (out.left[i] - reference.left[i]),
                                         std::abs (out.right[i] - reference.right[i]) });
        }
        EXPECT_LE (worstAfter, 1e-4);
    }
}
