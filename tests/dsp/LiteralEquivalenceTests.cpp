/*
 * Runs the optimised CDSP and the per-sample literal LiteralDSP side by side on the same generated
 * signal and parameter sweeps, requiring each output to stay within 1e-12 of the other. Each case
 * builds fresh instances of both and feeds them the identical sequence of calls, because both
 * carry state from one frame to the next and any divergence would compound. A FlushDenormals
 * object lives for the whole of each case, so both run in the same floating-point mode throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DSP.h"
#include "FlushDenormals.h"
#include "LiteralDSP.h"
#include "TestSignals.h"

// The optimised core against the formulas computed literally every sample: every
// output within 1e-12, over rates, moving amounts, mono and stereo, and quiet
// material where the filters sit at their flush level.
namespace
{
// fs is the sample rate; moving sweeps bottom and warm and gates warm, mono feeds the left channel
// to both inputs, quiet swaps the music-like signal for the quiet tone.
struct Scenario
{
    const char* name;
    double fs;
    bool moving, mono, quiet;
};

void expectSameOutput (const Scenario& sc)
{
    FlushDenormals ftz;
    const auto signal = sc.quiet ? makeQuietTone (sc.fs, 2.0) : makeMusicLikeSignal (sc.fs, 2.0, 7);
    auto core = std::make_unique<CDSP>();
    auto literal = std::make_unique<LiteralDSP>();

    double worst = 0.0;
    for (std::size_t i = 0; i < signal.left.size(); ++i)
    {
        const double t = static_cast<double> (i) / sc.fs;
        // Moving amounts swing over the full 0 to 1 range on sinusoids of 3.1 and 1.7 rad/s;
        // static ones hold 0.65 and 0.35.
        const double bottom = sc.moving ? 0.5 + 0.5 * std::sin (t * 3.1) : 0.65;
        const double warm = sc.moving ? 0.5 + 0.5 * std::cos (t * 1.7) : 0.35;
        // When moving, warm is on for the first 0.45 s of every 0.6 s, so it switches repeatedly;
        // t = 0.5 s falls in an off stretch.
        const bool enableWarm = ! sc.moving || std::fmod (t, 0.6) < 0.45;

        double cL = 0, cR = 0, lL = 0, lR = 0;
        // In mono the right input repeats the left sample.
        const double inR = sc.mono ? signal.left[i] : signal.right[i];
        core->DoProcess (signal.left[i], inR, &cL, &cR, sc.fs, bottom, warm, true, enableWarm, sc.mono);
        literal->DoProcess (signal.left[i], inR, &lL, &lR, sc.fs, bottom, warm, true, enableWarm, sc.mono);
        // One running maximum covers both channels, so the reported worst is over every output.
        worst = std::max ({ worst, std::abs (cL - lL), std::abs (cR - lR) });
        ASSERT_LE (worst, 1e-12) << sc.name << " frame " << i;
    }
    testing::Test::RecordProperty (std::string (sc.name) + "_worst", std::to_string (worst));
}
} // namespace

TEST (LiteralEquivalence, OptimisedCoreMatchesTheLiteralFormulas)
{
    const Scenario scenarios[] = {
        { "static 48k stereo", 48000.0, false, false, false }, { "moving 48k stereo", 48000.0, true, false, false },
        { "static 44.1k mono", 44100.0, false, true, false },  { "moving 96k stereo", 96000.0, true, false, false },
        { "quiet 48k stereo", 48000.0, false, false, true },   { "moving 22.05k mono", 22050.0, true, true, false },
    };
    for (const auto& sc : scenarios)
        expectSameOutput (sc);
}

TEST (LiteralEquivalence, RateChangesBetweenFramesMatch)
{
    FlushDenormals ftz;
    const auto signal = makeMusicLikeSignal (48000.0, 1.0, 3);
    auto core = std::make_unique<CDSP>();
    auto literal = std::make_unique<LiteralDSP>();
    const double rates[] = { 48000.0, 44100.0, 96000.0, 8000.0 };
    for (std::size_t i = 0; i < signal.left.size(); ++i)
    {
        // The rate changes every 7000 frames, cycling through four rates; frame 14000 gives (14000
        // / 7000) % 4 = 2, hence 96 kHz.
        const double fs = rates[(i / 7000) % 4];
        double cL = 0, cR = 0, lL = 0, lR = 0;
        core->DoProcess (signal.left[i], signal.right[i], &cL, &cR, fs, 0.9, 0.9, true, true, false);
        literal->DoProcess (signal.left[i], signal.right[i], &lL, &lR, fs, 0.9, 0.9, true, true, false);
        ASSERT_NEAR (cL, lL, 1e-12) << i;
        ASSERT_NEAR (cR, lR, 1e-12) << i;
    }
}

TEST (LiteralEquivalence, SingleStageMatches)
{
    const struct
    {
        double inA, inB, attack, release, threshold, ratio, knee;
        bool mono;
    } cases[] = {
        { 0.5, 0.2, 15.0, 350.0, -20.0, 100.0, 10.4, false }, // far above the knee
        { 0.05, 0.06, 60.0, 1.6, -24.0, 100.0, 10.4, false }, // inside the knee
        { 0.001, 0.0, 15.0, 80.0, -10.0, 1.5, 3.0, true },    // below the knee
        { 0.0, 0.0, 60.0, 200.0, -160.0, 1.5, 3.0, false },   // silence
    };
    // Each case drives comp2 alone on fresh instances: 1000 frames at full level, then 1000 at a
    // tenth, so both the build-up and the recovery after the drop are compared.
    for (const auto& c : cases)
    {
        auto core = std::make_unique<CDSP>();
        auto literal = std::make_unique<LiteralDSP>();
        for (int i = 0; i < 2000; ++i)
        {
            double cA = 0, cB = 0, lA = 0, lB = 0;
            const double scale = i < 1000 ? 1.0 : 0.1;
            const double gc = core->comp2 (2, c.inA * scale, c.inB * scale, 48000.0, c.attack, &cA, &cB, c.release,
                                           c.threshold, c.ratio, c.knee, c.mono);
            const double gl = literal->comp2 (2, c.inA * scale, c.inB * scale, 48000.0, c.attack, &lA, &lB, c.release,
                                              c.threshold, c.ratio, c.knee, c.mono);
            // The returned gain must match and never be negative, and the two values written
            // through the pointers must match as well.
            ASSERT_NEAR (gc, gl, 1e-12);
            ASSERT_GE (gc, 0.0);
            ASSERT_NEAR (cA, lA, 1e-12);
            ASSERT_NEAR (cB, lB, 1e-12);
        }
    }
}
