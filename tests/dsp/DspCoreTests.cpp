/*
 * Checks CDSP's per-frame path, DoProcess, from its outputs and from its internal fields. run
 * passes one frame with a Settings and returns both outputs, with the right output preset to 12345
 * so that mono's unwritten right channel can be seen. freshCore gives a new core, and tc turns a
 * time in milliseconds into a per-frame smoothing coefficient. Cases read the filter histories y1,
 * the detectors env and the level window (rmsSum, rmsIndex, rmsLength, rmsWindow, windowRate) to
 * check hand-computed values, the release rule and window sizing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "DSP.h"
#include "FlushDenormals.h"
#include "TestSignals.h"

namespace
{
struct Settings
{
    // Defaults of both amounts at 0, Bottom on and Warm off; the `{}` passed by later cases means
    // exactly these.
    double bottom = 0.0, warm = 0.0;
    bool enableBottom = true, enableWarm = false;
};

struct Frame
{
    double left = 0.0, right = 0.0;
};

Frame run (CDSP& dsp, double inL, double inR, double fs, const Settings& s, bool mono = false)
{
    // 12345 stays in the right output whenever DoProcess does not write it, as in mono.
    Frame out{ 0.0, 12345.0 };
    dsp.DoProcess (inL, inR, &out.left, &out.right, fs, s.bottom, s.warm, s.enableBottom, s.enableWarm, mono);
    return out;
}

std::unique_ptr<CDSP> freshCore()
{
    return std::make_unique<CDSP>();
}

// exp(-constant / frames), where ms * fs * 0.001 is the time in frames: 15 ms at 48 kHz is 720
// frames. A longer time gives a coefficient closer to 1.
double tc (double ms, double fs)
{
    return std::exp (-4.605170185988091 / (ms * fs * 0.001));
}
} // namespace

// Worked out step by step from the formulas (double precision), for a constant
// input 0.5 / 0.25 at 48 kHz, Bottom 0.5 and Warm 0.5 both on, then a jump and
// silence. Guards the whole chain, including the literal reading of it.
TEST (DspCore, FirstFramesMatchHandComputedValues)
{
    FlushDenormals ftz;
    auto dsp = freshCore();
    const Settings s{ 0.5, 0.5, true, true };
    const struct
    {
        double inL, inR, outL, outR;
    } expected[] = {
        { 0.5, 0.25, 0.50581112246069593, 0.25583494452120226 },
        { 0.5, 0.25, 0.51706034975447046, 0.26717891139948824 },
        { -0.3, 0.1, -0.27976188931227947, 0.12048257172845289 },
        { 0.0, 0.0, 0.017420028069162371, 0.017735035131880971 },
    };
    // Rows go to one core in order, so each expected value depends on the rows before it; moving
    // or dropping a row changes all later values.
    for (const auto& e : expected)
    {
        const auto out = run (*dsp, e.inL, e.inR, 48000.0, s);
        EXPECT_NEAR (out.left, e.outL, 1e-14);
        EXPECT_NEAR (out.right, e.outR, 1e-14);
    }
}

TEST (DspCore, SilenceFromZeroStateGivesExactZeros)
{
    FlushDenormals ftz;
    // Covers all four on/off combinations of the two stages, amounts from 0 to 1.
    const Settings cases[] = {
        { 0.0, 0.0, true, false }, { 1.0, 1.0, true, true }, { 0.7, 0.3, false, true }, { 0.2, 0.9, false, false }
    };
    for (const auto& s : cases)
        for (const bool mono : { false, true })
        {
            auto dsp = freshCore();
            // One second of silence at 48 kHz; the right output is checked only in stereo, since
            // mono leaves it at 12345.
            for (int i = 0; i < 48000; ++i)
            {
                const auto out = run (*dsp, 0.0, 0.0, 48000.0, s, mono);
                ASSERT_EQ (out.left, 0.0);
                if (! mono)
                {
                    ASSERT_EQ (out.right, 0.0);
                }
            }
        }
}

TEST (DspCore, EqualChannelsStayEqualInStereo)
{
    FlushDenormals ftz;
    auto dsp = freshCore();
    const auto signal = makeMusicLikeSignal (44100.0, 1.0);
    for (std::size_t i = 0; i < signal.left.size(); ++i)
    {
        // Both channels get the same sample, and their outputs must be bitwise equal on every
        // frame.
        const auto out = run (*dsp, signal.left[i], signal.left[i], 44100.0, { 0.8, 0.6, true, true });
        ASSERT_EQ (out.left, out.right) << "frame " << i;
    }
}

TEST (DspCore, BothAmountsAtZeroStillReplaceTheLowBand)
{
    FlushDenormals ftz;
    auto dsp = freshCore();
    const auto signal = makeMusicLikeSignal (48000.0, 0.5);
    double largestChange = 0.0;
    for (std::size_t i = 0; i < signal.left.size(); ++i)
    {
        // Both stages off with amounts 0, yet the output must still move more than 0.01 away from
        // the input on some frame.
        const auto out = run (*dsp, signal.left[i], signal.right[i], 48000.0, { 0.0, 0.0, false, false });
        largestChange = std::max (largestChange, std::abs (out.left - signal.left[i]));
    }
    EXPECT_GT (largestChange, 0.01);
}

TEST (DspCore, SwitchedOffStageEqualsItsAmountAtZero)
{
    FlushDenormals ftz;
    const auto signal = makeMusicLikeSignal (48000.0, 1.0);
    const struct
    {
        Settings off, zero;
    } pairs[] = {
        { { 0.7, 0.4, false, true }, { 0.0, 0.4, true, true } },
        { { 0.3, 0.8, true, false }, { 0.3, 0.0, true, true } },
    };
    // Each pair runs on two fresh cores, and an off stage must give exactly the same output as the
    // same stage on at amount 0, frame for frame over one second.
    for (const auto& pair : pairs)
    {
        auto a = freshCore();
        auto b = freshCore();
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            const auto x = run (*a, signal.left[i], signal.right[i], 48000.0, pair.off);
            const auto y = run (*b, signal.left[i], signal.right[i], 48000.0, pair.zero);
            ASSERT_EQ (x.left, y.left);
            ASSERT_EQ (x.right, y.right);
        }
    }
}

// An amount that is not a number counts as 0 and one beyond the ends as that end,
// whatever path it came by (a host writing NaN, a preset of another format).
TEST (DspCore, UnusableAmountsActAsTheNearestUsableOnes)
{
    FlushDenormals ftz;
    const auto signal = makeMusicLikeSignal (48000.0, 0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        Settings given, usable;
    } pairs[] = {
        { { nan, nan, true, true }, { 0.0, 0.0, true, true } },
        { { inf, -inf, true, true }, { 1.0, 0.0, true, true } },
        { { 7.5, -3.0, true, true }, { 1.0, 0.0, true, true } },
        { { -inf, inf, true, true }, { 0.0, 1.0, true, true } },
    };
    for (const auto& pair : pairs)
    {
        auto a = freshCore();
        auto b = freshCore();
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            const auto x = run (*a, signal.left[i], signal.right[i], 48000.0, pair.given);
            const auto y = run (*b, signal.left[i], signal.right[i], 48000.0, pair.usable);
            ASSERT_TRUE (std::isfinite (x.left) && std::isfinite (x.right));
            ASSERT_EQ (x.left, y.left);
            ASSERT_EQ (x.right, y.right);
        }
    }
}

// The release of all stages: 350 ms while the low band's peak (+1e-5) sits below
// the window's RMS (+1e-5), else 1.6 ms + 348.4 ms * rms / peak. Seen through stage
// 1's left detector, preset high so that it falls towards its input this frame.
TEST (DspCore, ReleaseTimeFollowsTheLowBandAgainstItsRms)
{
    FlushDenormals ftz;
    const double fs = 48000.0;
    const struct
    {
        double presetSum, input;
    } cases[] = { { 500.0, 0.0 }, { 500.0, 0.01 }, { 0.0, 0.0 }, { 0.0, 0.5 }, { 1e-3, 0.9 } };

    // Sum 500 with input 0 or 0.01 gives an RMS far above the low band, which forces 350 ms. The
    // other rows start from an empty or tiny sum, so the peak can reach the RMS and the shorter
    // formula applies.
    for (const auto& c : cases)
    {
        auto dsp = freshCore();
        dsp->reset (fs);
        dsp->rmsSum = c.presetSum;
        // A high preset for stage 1's left detector makes it fall this frame, so its new value
        // shows the release coefficient.
        dsp->env[0][2] = 10.0;
        run (*dsp, c.input, c.input, fs, { 0.0, 0.0, true, false });

        // This frame's left low-pass output, read back from the filter history.
        const double lp = dsp->y1[CDSP::LP][0];
        // Window entries at 48 kHz, the same count the sizing case expects.
        const double n = 19200.0;
        // For example, sum 500 gives sqrt(500 / 19200), about 0.161, which is well above |lp| +
        // 1e-5 for an input of 0.01, so 350 ms is used.
        const double rms = std::sqrt ((c.presetSum + lp * lp) / n) + 0.00001;
        const double v = std::abs (lp) + 0.00001;
        const double releaseMs = v < rms ? 350.0 : 1.6 + 348.4 * rms / v;
        const double k = tc (releaseMs, fs);
        // The detector moves from 10 towards |lp| by the factor k.
        EXPECT_NEAR (dsp->env[0][2], k * (10.0 - std::abs (lp)) + std::abs (lp), 1e-13)
            << "sum " << c.presetSum << " input " << c.input;
        if (c.presetSum == 500.0)
        {
            EXPECT_DOUBLE_EQ (releaseMs, 350.0);
        }
    }
}

TEST (DspCore, WindowIsSizedForTheRateAndReplacedWhenItChanges)
{
    FlushDenormals ftz;
    const struct
    {
        double fs;
        int entries;
    } sizes[] = {
        { 44100.0, 17640 }, { 48000.0, 19200 }, { 96000.0, 38400 }, { 8000.0, 3200 }, { 2.5, 1 }, { 1.0, 1 }
    };
    auto dsp = freshCore();
    // One core for every rate, so each row after the first replaces the window that was sized for
    // the rate before it.
    for (const auto& size : sizes)
    {
        const auto out = run (*dsp, 0.3, -0.2, size.fs, { 0.5, 0.5, true, true });
        EXPECT_EQ (dsp->rmsLength, size.entries) << size.fs;
        EXPECT_EQ (dsp->windowRate, size.fs);
        if (size.fs >= 8000.0) // below that the 150 Hz and 800 Hz sections are meaningless
        {
            EXPECT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << size.fs;
        }
        // The write index always stays inside the window.
        EXPECT_LT (dsp->rmsIndex, dsp->rmsLength);

        // Fresh window: only the entry just written is non-zero.
        int nonZero = 0;
        for (int i = 0; i < dsp->rmsLength; ++i)
            nonZero += dsp->rmsWindow[static_cast<std::size_t> (i)] != 0.0 ? 1 : 0;
        EXPECT_LE (nonZero, 1);
    }
}

TEST (DspCore, ANewRateStartsAFreshWindowAndSum)
{
    FlushDenormals ftz;
    auto dsp = freshCore();
    // 30000 frames at 96 kHz fill less than the 38400-entry window, so the index has not wrapped
    // and equals the frame count.
    for (int i = 0; i < 30000; ++i)
        run (*dsp, 0.1, 0.1, 96000.0, {});
    ASSERT_EQ (dsp->rmsIndex, 30000);
    const double sumBefore = dsp->rmsSum;

    // A single frame at a new rate; the checks below show the window was replaced instead of
    // carried over.
    run (*dsp, 0.1, 0.1, 44100.0, {});
    EXPECT_EQ (dsp->rmsLength, 17640);
    EXPECT_EQ (dsp->rmsIndex, 1); // restarted at 0, then advanced by this frame
    // A fresh window starts a fresh sum: only this frame's squared peak is in it.
    EXPECT_GT (sumBefore, 0.0);
    EXPECT_EQ (dsp->rmsSum, dsp->rmsWindow[0]);
}

TEST (DspCore, ResetReturnsToTheStartingState)
{
    FlushDenormals ftz;
    const auto signal = makeMusicLikeSignal (48000.0, 0.3);
    auto used = freshCore();
    for (std::size_t i = 0; i < signal.left.size(); ++i)
        run (*used, signal.left[i], signal.right[i], 48000.0, { 0.6, 0.6, true, true });
    // Two resets in a row must leave the same state as one, and the same as a new core, checked by
    // exact equality over the signal that follows.
    used->reset (48000.0);
    used->reset (48000.0);

    auto fresh = freshCore();
    for (std::size_t i = 0; i < signal.left.size(); ++i)
    {
        const auto a = run (*used, signal.left[i], signal.right[i], 48000.0, { 0.6, 0.6, true, true });
        const auto b = run (*fresh, signal.left[i], signal.right[i], 48000.0, { 0.6, 0.6, true, true });
        ASSERT_EQ (a.left, b.left);
        ASSERT_EQ (a.right, b.right);
    }
}

TEST (DspCore, SectionOutputsBelowTheFlushLevelBecomeExactZeros)
{
    // Runs without FlushDenormals, so the zeros below come from the core's own flushing.
    auto dsp = freshCore();
    run (*dsp, 1e-6, 1e-6, 48000.0, {}); // the 150 Hz low-pass passes about 1e-4 of a first sample
    // The low-pass and sub histories must be exact zeros after a 1e-6 input, while the high-pass
    // history must not be.
    EXPECT_EQ (dsp->y1[CDSP::LP][0], 0.0);
    EXPECT_EQ (dsp->y1[CDSP::SUB][0], 0.0);
    EXPECT_NE (dsp->y1[CDSP::HP][0], 0.0);

    // Magnitudes below 1e-8 and non-finite inputs become 0; 1e-8 itself and larger values pass
    // through unchanged.
    EXPECT_EQ (CDSP::sanitiseInput (9.99e-9), 0.0);
    EXPECT_EQ (CDSP::sanitiseInput (-9.99e-9), 0.0);
    EXPECT_EQ (CDSP::sanitiseInput (1e-8), 1e-8);
    EXPECT_EQ (CDSP::sanitiseInput (std::nan ("")), 0.0);
    EXPECT_EQ (CDSP::sanitiseInput (-INFINITY), 0.0);
    EXPECT_EQ (CDSP::sanitiseInput (-0.25), -0.25);
}

// Stage 4's detector after the first frame from zero holds |bus| * (1 - attack).
TEST (DspCore, MonoPutsHalfTheLeftTermsOnTheBus)
{
    // Same input and settings on two fresh cores, one stereo and one mono, so the only difference
    // is the mono flag.
    auto stereo = freshCore();
    auto mono = freshCore();
    const Settings s{ 0.6, 0.5, true, true };
    run (*stereo, 0.5, 0.5, 48000.0, s, false);
    const auto monoOut = run (*mono, 0.5, 0.5, 48000.0, s, true);

    EXPECT_GT (stereo->env[0][5], 0.0);
    // Mono's stage 4 detector holds half of stereo's after the first frame.
    EXPECT_NEAR (mono->env[0][5], 0.5 * stereo->env[0][5], 1e-15);
    EXPECT_EQ (monoOut.right, 12345.0); // the right output is never written in mono
}

TEST (DspCore, WarmAddsTheLowMidBandInProportion)
{
    const double fs = 48000.0;
    const double attack = tc (15.0, fs);
    // Divides stage 4's detector by (1 - attack) to get back the bus value of the first frame from
    // zero.
    auto busAfterFirstFrame = [&] (double warm)
    {
        auto dsp = freshCore();
        run (*dsp, 0.5, 0.3, fs, { 0.4, warm, true, true });
        return dsp->env[0][5] / (1.0 - attack);
    };

    auto probe = freshCore();
    // With Warm at 0, reads the low-mid section's left and right outputs after the first frame;
    // they are summed for the expected bus difference.
    run (*probe, 0.5, 0.3, fs, { 0.4, 0.0, true, true });
    const double lowMidSum = probe->y1[CDSP::LOWMID][0] + probe->y1[CDSP::LOWMID][1];

    const double base = busAfterFirstFrame (0.0);
    for (const double w : { 0.25, 0.5, 1.0 })
    {
        // Gain of 4.5 dB times w: w = 1 gives 10^0.225, about 1.679, and w = 0.5 gives 10^0.1125,
        // about 1.296.
        const double gW = std::pow (10.0, 4.5 * w / 20.0);
        // The bus must grow over the Warm-0 base by 0.5 * 0.6 * w * gW * lowMidSum, linearly in w
        // times its gain.
        EXPECT_NEAR (busAfterFirstFrame (w) - base, 0.5 * 0.6 * w * gW * lowMidSum, 1e-12) << w;
    }
}
