/*
 * Checks MurkwellAudioProcessor in process: its answers to a host, its parameters and their value
 * grid, and the layouts it accepts. Most tests check that processBlock reproduces the CDSP core,
 * or the LiteralDSP formulas, run frame by frame on sanitised input. Helpers build a processor
 * with a matching bus layout and prepared rate, copy part of a StereoSignal into a float buffer,
 * and set an amount in plain units. Exact comparisons against a reference core run inside a
 * FlushDenormals scope. Further tests cover empty, cleared, non-finite, bypassed, unprepared and
 * short-channel blocks, and the widest math path the CPU allows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

#include "BusLayouts.h"
#include "DSP.h"
#include "FlushDenormals.h"
#include "LiteralDSP.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

namespace
{
// The layout is set before the rate and prepareToPlay, so the processor is prepared with the
// channel count it will run. A refused layout fails the calling test but still returns the
// processor.
std::unique_ptr<MurkwellAudioProcessor> preparedProcessor (int channels, double fs = 48000.0, int block = 512)
{
    auto p = std::make_unique<MurkwellAudioProcessor>();
    EXPECT_TRUE (p->setBusesLayout (BusLayouts::matching (channels)));
    p->setRateAndBufferSizeDetails (fs, block);
    p->prepareToPlay (fs, block);
    return p;
}

// Copies frames samples from position start of the signal, narrowing each double to float. The
// right channel is read only when channels is above 1, and the caller keeps start + frames within
// the signal.
juce::AudioBuffer<float> bufferFrom (const StereoSignal& s, int channels, std::size_t start, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        buffer.setSample (0, i, static_cast<float> (s.left[start + static_cast<std::size_t> (i)]));
        if (channels > 1)
            buffer.setSample (1, i, static_cast<float> (s.right[start + static_cast<std::size_t> (i)]));
    }
    return buffer;
}

// setValueNotifyingHost takes a normalised value, so the plain amount goes through the parameter's
// range first. The stored result is then clamped and snapped as the grid test shows.
void setAmount (juce::AudioParameterFloat& p, float v)
{
    p.setValueNotifyingHost (p.convertTo0to1 (v));
}

// The widest math this CPU can run, found here from the CPU's own feature bits: the
// eight-lane passes need AVX-512 F, VL and DQ, the four-lane ones AVX2; every other
// processor gets two lanes, and the portable build none.
CDSP::MathPath widestMathOfThisCpu()
{
#if defined(MURKWELL_PORTABLE_MATH)
    return CDSP::MathPath::scalar;
#elif defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") &&
        __builtin_cpu_supports ("avx512dq"))
        return CDSP::MathPath::eightLane;
    if (__builtin_cpu_supports ("avx2"))
        return CDSP::MathPath::fourLane;
    return CDSP::MathPath::twoLane;
#else
    return CDSP::MathPath::twoLane;
#endif
}

// Indexed by the enum's underlying value, so the names follow its order from scalar to eight
// lanes. Tests compare these strings so that a mismatch prints readable names.
const char* nameOf (CDSP::MathPath path)
{
    const char* names[] = { "scalar", "two lanes", "four lanes", "eight lanes" };
    return names[static_cast<int> (path)];
}
} // namespace

TEST (Processor, AnswersTheHostsQuestions)
{
    MurkwellAudioProcessor p;
    EXPECT_EQ (p.getName(), "Murkwell");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);

    for (const double fs : { 44100.0, 96000.0 })
    {
        p.prepareToPlay (fs, 256);
        EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    }

    EXPECT_EQ (p.getNumPrograms(), 1);
    // Every program index, negative or out of range, leaves program 0 selected with an empty name,
    // and renaming is ignored.
    for (const int index : { -1, 0, 1, 100 })
    {
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.getProgramName (index), "");
        p.changeProgramName (index, "x");
        EXPECT_EQ (p.getProgramName (index), "");
    }
}

TEST (Processor, ParametersHaveTheirIdsNamesAndDefaults)
{
    MurkwellAudioProcessor p;
    const auto& params = p.getParameters();
    // Exactly four parameters in a fixed order, switches first and then amounts. The last two
    // checks tie indices 0 and 3 to the processor's own members.
    ASSERT_EQ (params.size(), 4);
    const struct
    {
        const char *id, *name;
        float defaultValue;
        const char* text;
    } expected[] = { { "mwEnableBottom", "EnableBottom", 1.0f, "On" },
                     { "mwEnableWarm", "EnableWarm", 0.0f, "Off" },
                     { "mwBottom", "Bottom", 0.0f, "0.00" },
                     { "mwWarm", "Warm", 0.0f, "0.00" } };
    for (int i = 0; i < 4; ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expected[i].id);
        EXPECT_EQ (param->getName (100), expected[i].name);
        EXPECT_EQ (param->getValue(), expected[i].defaultValue);
        EXPECT_EQ (param->getDefaultValue(), expected[i].defaultValue);
        EXPECT_EQ (param->getCurrentValueAsText(), expected[i].text);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_EQ (param->getLabel(), "");
    }
    EXPECT_EQ (params[0], p.enableBottom);
    EXPECT_EQ (params[3], p.warm);
}

TEST (Processor, AmountsLieOnAThousandthGridShownWithTwoDecimals)
{
    MurkwellAudioProcessor p;
    // Tracing the rows: 0.1234 snaps to 0.123 and shows "0.12", and 0.9996 snaps up to 1.0. 1.7
    // and -0.2 clamp to the ends of the range. 0.0015 is stored as 0.002 yet still shows "0.00" at
    // two decimals.
    const struct
    {
        float set, stored;
        const char* text;
    } cases[] = { { 0.1234f, 0.123f, "0.12" }, { 0.5f, 0.5f, "0.50" },  { 0.9996f, 1.0f, "1.00" },
                  { 1.7f, 1.0f, "1.00" },      { -0.2f, 0.0f, "0.00" }, { 0.0015f, 0.002f, "0.00" } };
    for (const auto& c : cases)
    {
        setAmount (*p.bottom, c.set);
        EXPECT_NEAR (p.bottom->get(), c.stored, 1e-6f) << c.set;
        EXPECT_EQ (p.bottom->getCurrentValueAsText(), c.text) << c.set;
    }
    // The range runs from 0 to 1, as the clamping rows show, so the text "0.37" maps to the
    // normalised value 0.37 unchanged.
    EXPECT_NEAR (static_cast<juce::AudioProcessorParameter&> (*p.bottom).getValueForText ("0.37"), 0.37f, 1e-6f);
    EXPECT_EQ (p.bottom->range.interval, 0.001f);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    MurkwellAudioProcessor p;
    using S = juce::AudioChannelSet;
    // Only identical mono or stereo input and output are accepted. Mismatched counts, a disabled
    // bus on either side, and three- or four-channel sets are refused.
    const struct
    {
        S in, out;
        bool accepted;
    } cases[] = {
        { S::mono(), S::mono(), true },
        { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },
        { S::stereo(), S::mono(), false },
        { S::disabled(), S::stereo(), false },
        { S::createLCR(), S::createLCR(), false },
        { S::quadraphonic(), S::quadraphonic(), false },
        { S::stereo(), S::disabled(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (BusLayouts::of (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, StereoBlocksEqualTheCoreDrivenFrameByFrame)
{
    const auto signal = makeMusicLikeSignal (48000.0, 0.5);
    auto p = preparedProcessor (2);
    setAmount (*p->bottom, 0.8f);
    setAmount (*p->warm, 0.4f);
    p->enableWarm->setValueNotifyingHost (1.0f);

    FlushDenormals ftz;
    CDSP reference;
    juce::MidiBuffer midi;
    // Block sizes cycle through 512, 1, 77, 0 and 300 frames, so a single frame, an odd length and
    // an empty block all meet the continuing state. The loop stops once fewer than 513 frames
    // remain, so even a 512-frame round stays inside the signal.
    const int blockSizes[] = { 512, 1, 77, 0, 300 };
    std::size_t position = 0;
    for (int round = 0; position + 512 < signal.left.size(); ++round)
    {
        const int frames = blockSizes[round % 5];
        auto buffer = bufferFrom (signal, 2, position, frames);
        p->processBlock (buffer, midi);
        for (int i = 0; i < frames; ++i)
        {
            // Each input is narrowed to float first, because that is what the processor received,
            // and then passed through the core's input rule.
            const double l =
                CDSP::sanitiseInput (static_cast<float> (signal.left[position + static_cast<std::size_t> (i)]));
            const double r =
                CDSP::sanitiseInput (static_cast<float> (signal.right[position + static_cast<std::size_t> (i)]));
            double outL = 0, outR = 0;
            // The amounts are passed as the floats 0.8f and 0.4f widened to double, the values the
            // float parameters hold, rather than the doubles 0.8 and 0.4. This is what lets the
            // outputs match bit for bit.
            reference.DoProcess (l, r, &outL, &outR, 48000.0, static_cast<double> (0.8f), static_cast<double> (0.4f),
                                 true, true, false);
            ASSERT_EQ (buffer.getSample (0, i), static_cast<float> (outL));
            ASSERT_EQ (buffer.getSample (1, i), static_cast<float> (outR));
        }
        position += static_cast<std::size_t> (frames);
    }
}

TEST (Processor, MonoReadsAndWritesChannelZeroOnly)
{
    const auto signal = makeMusicLikeSignal (44100.0, 0.2);
    auto p = preparedProcessor (1, 44100.0, 256);
    ASSERT_EQ (p->getTotalNumInputChannels(), 1);

    CDSP reference;
    FlushDenormals ftz;
    juce::MidiBuffer midi;
    auto buffer = bufferFrom (signal, 1, 0, 256);
    p->processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
    {
        const double x = CDSP::sanitiseInput (static_cast<float> (signal.left[static_cast<std::size_t> (i)]));
        // The right output is preloaded with 99 to show that the core never writes it when called
        // with these arguments.
        double outL = 0, untouched = 99.0;
        reference.DoProcess (x, x, &outL, &untouched, 44100.0, 0.0, 0.0, true, false, true);
        ASSERT_EQ (buffer.getSample (0, i), static_cast<float> (outL));
        ASSERT_EQ (untouched, 99.0);
    }
}

TEST (Processor, EmptyBlockChangesNothing)
{
    // A zero-frame block must leave the core as it was prepared: the RMS index and the first
    // envelope value both stay 0.
    auto p = preparedProcessor (2);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    EXPECT_EQ (p->dsp->rmsIndex, 0);
    EXPECT_EQ (p->dsp->env[0][0], 0.0);
}

TEST (Processor, ClearedBlockStillCarriesTheTails)
{
    auto p = preparedProcessor (2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> tone (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.8f * std::sin (6.2831853f * 60.0f * static_cast<float> (i) / 48000.0f));
    p->processBlock (tone, midi);

    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    ASSERT_TRUE (silent.hasBeenCleared());
    p->processBlock (silent, midi);
    // The processor writes into a buffer flagged as cleared, so the flag drops and the tone's tail
    // is heard above 1e-3. rmsIndex reaching 1024 = 512 + 512 shows the silent block's frames were
    // counted like the tone's.
    EXPECT_FALSE (silent.hasBeenCleared());
    EXPECT_GT (silent.getMagnitude (0, 512), 1e-3f);
    EXPECT_EQ (p->dsp->rmsIndex, 1024);
}

TEST (Processor, AmountChangesApplyFromTheNextFrameUnsmoothed)
{
    auto p = preparedProcessor (2);
    juce::MidiBuffer midi;
    CDSP reference;
    FlushDenormals ftz;
    // One frame per block, with the amount changed in between. The reference core carries its
    // state across steps as the processor does, so any ramp of the amount would make the first
    // frame after a change differ.
    const float values[] = { 0.0f, 1.0f, 0.25f };
    for (int step = 0; step < 3; ++step)
    {
        setAmount (*p->bottom, values[step]);
        juce::AudioBuffer<float> one (2, 1);
        one.setSample (0, 0, 0.5f);
        one.setSample (1, 0, -0.25f);
        p->processBlock (one, midi);
        double l = 0, r = 0;
        reference.DoProcess (0.5, -0.25, &l, &r, 48000.0, static_cast<double> (values[step]), 0.0, true, false, false);
        ASSERT_EQ (one.getSample (0, 0), static_cast<float> (l)) << step;
        ASSERT_EQ (one.getSample (1, 0), static_cast<float> (r)) << step;
    }
}

TEST (Processor, NonFiniteAndTinySamplesReachTheCoreAsZero)
{
    // NaN, both infinities and two tiny values are each placed at frame 10 on both channels. A
    // fresh pair of processors per value keeps runs apart. The whole block, frames after 10
    // included, must equal the run with 0 there, so the bad sample leaves no trace in the core's
    // state.
    const float bad[] = { std::nanf (""), INFINITY, -INFINITY, 5e-9f, -9e-9f };
    for (const float b : bad)
    {
        auto withBad = preparedProcessor (2);
        auto withZero = preparedProcessor (2);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> x (2, 64), y (2, 64);
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float v = 0.3f * std::sin (0.05f * static_cast<float> (i + ch));
                x.setSample (ch, i, i == 10 ? b : v);
                y.setSample (ch, i, i == 10 ? 0.0f : v);
            }
        withBad->processBlock (x, midi);
        withZero->processBlock (y, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (x.getSample (ch, i), y.getSample (ch, i)) << b << " at " << i;
    }
}

TEST (Processor, SwitchedOffBottomKeepsItsValueButNotItsSound)
{
    // Both processors have the bottom switch off, but only a gets a Bottom amount of 0.9, which it
    // keeps. Its channel 0 output over one 2048-frame block must still equal b's at amount 0.
    auto a = preparedProcessor (2);
    auto b = preparedProcessor (2);
    a->enableBottom->setValueNotifyingHost (0.0f);
    b->enableBottom->setValueNotifyingHost (0.0f);
    setAmount (*a->bottom, 0.9f);
    EXPECT_NEAR (a->bottom->get(), 0.9f, 1e-6f);

    const auto signal = makeMusicLikeSignal (48000.0, 0.1);
    auto x = bufferFrom (signal, 2, 0, 2048);
    auto y = bufferFrom (signal, 2, 0, 2048);
    juce::MidiBuffer midi;
    a->processBlock (x, midi);
    b->processBlock (y, midi);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i));
}

TEST (Processor, CoreRunsTheWidestMathThisCpuOffers)
{
    // The static query, a fresh core, a fresh processor's core and a prepared processor's core
    // must all report the path found from the CPU's own bits.
    const auto expected = nameOf (widestMathOfThisCpu());
    EXPECT_STREQ (nameOf (CDSP::widestMathPath()), expected);
    EXPECT_STREQ (nameOf (std::make_unique<CDSP>()->mathPath()), expected) << "a new core";

    MurkwellAudioProcessor fresh;
    EXPECT_STREQ (nameOf (fresh.dsp->mathPath()), expected) << "a new processor's core";
    EXPECT_STREQ (nameOf (preparedProcessor (2)->dsp->mathPath()), expected) << "a prepared processor's core";
}

// How each kind of sample enters the effect, written out here rather than taken from
// the product's own rule: through the processor against the literal formulas fed the
// expected value, and through the core's input rule, so a limit placed too low or a
// lost sign shows.
TEST (Processor, EveryKindOfSampleEntersAsTheFormulasExpect)
{
    // Tracing the rows: tiny values enter as 0, and magnitudes up to 1000 enter unchanged.
    // Anything larger, up to float's maximum, is clamped to 1000 with its sign, and NaN or
    // infinity enters as 0.
    constexpr double floatMax = std::numeric_limits<float>::max();
    const struct
    {
        double sample, enters;
    } rows[] = {
        { 1e-9, 0.0 },          { 0.5, 0.5 },           { 1.5, 1.5 },         { 1000.0, 1000.0 },
        { -1000.0, -1000.0 },   { 2000.0, 1000.0 },     { -2000.0, -1000.0 }, { floatMax, 1000.0 },
        { -floatMax, -1000.0 }, { std::nan (""), 0.0 }, { INFINITY, 0.0 },    { -INFINITY, 0.0 },
    };

    const auto signal = makeMusicLikeSignal (48000.0, 0.1);
    const int frames = static_cast<int> (signal.left.size());
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.sample);
        // Checking the negative as well shows the rule is odd-symmetric. For the rows entering as
        // 0, the negated expectation -0.0 still compares equal to 0.0.
        EXPECT_EQ (CDSP::sanitiseInput (row.sample), row.enters);
        EXPECT_EQ (CDSP::sanitiseInput (-row.sample), -row.enters);

        // A run of the sample on the left and its negative on the right, inside music.
        auto inputAt = [&] (int i, bool right, double value)
        {
            const bool inRun = i >= 1000 && i < 1100;
            const double music =
                right ? signal.right[static_cast<std::size_t> (i)] : signal.left[static_cast<std::size_t> (i)];
            return inRun ? (right ? -value : value) : music;
        };

        auto p = preparedProcessor (2);
        // The double buffer is processed in place, 512 frames at a time. Each block refers to
        // buffer's channels at offset start rather than copying them, and the last block takes
        // only the frames left.
        juce::AudioBuffer<double> buffer (2, frames);
        for (int i = 0; i < frames; ++i)
            for (const int ch : { 0, 1 })
                buffer.setSample (ch, i, inputAt (i, ch == 1, row.sample));
        juce::MidiBuffer midi;
        for (int start = 0; start < frames; start += 512)
        {
            juce::AudioBuffer<double> block (buffer.getArrayOfWritePointers(), 2, start,
                                             std::min (512, frames - start));
            p->processBlock (block, midi);
        }

        FlushDenormals ftz;
        LiteralDSP literal;
        double worst = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            double l = 0, r = 0;
            literal.DoProcess (inputAt (i, false, row.enters), inputAt (i, true, row.enters), &l, &r, 48000.0, 0.0, 0.0,
                               true, false, false);
            worst =
                std::max ({ worst, std::abs (buffer.getSample (0, i) - l), std::abs (buffer.getSample (1, i) - r) });
        }
        // The tolerance scales with the entering size: 1e-12 for ordinary rows and 1e-9 for rows
        // clamped to 1000.
        EXPECT_LE (worst, 1e-12 * std::max (1.0, std::abs (row.enters)));
    }
}

// Where the effect does not run (the host's bypass, from the very first block on;
// no rate yet; a rate too low for the filters), every finite sample leaves exactly as
// it came, above the input limit too, and anything else as silence, channel by
// channel, in both precisions and both layouts.
TEST (Processor, BypassAndPassThroughLeaveFiniteSamplesExactlyAsTheyCame)
{
    // The samples are ordinary, tiny, above the 1000 input limit, and non-finite; only the
    // non-finite ones may change, and only to 0.
    const double samples[] = { 0.25, -1e-9, 2000.0, -5e5, std::nan (""), INFINITY, -INFINITY, -0.75 };
    constexpr int count = static_cast<int> (std::size (samples));
    const struct
    {
        const char* name;
        double rate; // 0: never prepared
        bool bypassed;
    } rows[] = {
        { "bypassed from the first block", 48000.0, true },
        { "never prepared", 0.0, false },
        { "never prepared, bypassed", 0.0, true },
        { "1.6 kHz", 1600.0, false },
        { "1 kHz", 1000.0, false },
    };

    for (const auto& row : rows)
        for (const int channels : { 1, 2 })
            for (const bool doublePrecision : { false, true })
            {
                SCOPED_TRACE (std::string (row.name) + (channels == 1 ? ", mono" : ", stereo") +
                              (doublePrecision ? ", double" : ", float"));
                std::unique_ptr<MurkwellAudioProcessor> p;
                if (row.rate > 0.0)
                    p = preparedProcessor (channels, row.rate, 64);
                else
                {
                    p = std::make_unique<MurkwellAudioProcessor>();
                    ASSERT_TRUE (p->setBusesLayout (BusLayouts::matching (channels)));
                }

                // Each channel its own order of the samples, so channels never mix.
                auto sampleAt = [&] (int ch, int i) { return samples[(i + 3 * ch) % count]; };
                // Channel ch at frame i reads samples[(i + 3 * ch) % 8], so at frame 0 channel 0
                // holds 0.25 and channel 1 holds -5e5.
                auto expected = [] (double x) { return std::isfinite (x) ? x : 0.0; };
                juce::MidiBuffer midi;
                if (doublePrecision)
                {
                    juce::AudioBuffer<double> buffer (channels, 64);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 64; ++i)
                            buffer.setSample (ch, i, sampleAt (ch, i));
                    row.bypassed ? p->processBlockBypassed (buffer, midi) : p->processBlock (buffer, midi);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 64; ++i)
                            ASSERT_EQ (buffer.getSample (ch, i), expected (sampleAt (ch, i))) << ch << ", " << i;
                }
                else
                {
                    juce::AudioBuffer<float> buffer (channels, 64);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 64; ++i)
                            buffer.setSample (ch, i, static_cast<float> (sampleAt (ch, i)));
                    row.bypassed ? p->processBlockBypassed (buffer, midi) : p->processBlock (buffer, midi);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 64; ++i)
                            ASSERT_EQ (buffer.getSample (ch, i), static_cast<float> (expected (sampleAt (ch, i))))
                                << ch << ", " << i;
                }
            }
}

// A caller's buffer with fewer channels than the stereo layout: one channel is
// processed as a mono instance would, none is left alone; nothing is read beyond it.
TEST (Processor, FewerChannelsThanTheLayoutAreProcessedAsTheyAre)
{
    const auto signal = makeMusicLikeSignal (48000.0, 0.05);
    auto stereo = preparedProcessor (2);
    auto mono = preparedProcessor (1);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        // The one-channel buffer goes to the stereo processor and an identical copy goes to a mono
        // one, over four consecutive blocks so state carries between them.
        auto one = bufferFrom (signal, 1, static_cast<std::size_t> (block) * 512, 512);
        auto reference = bufferFrom (signal, 1, static_cast<std::size_t> (block) * 512, 512);
        stereo->processBlock (one, midi);
        mono->processBlock (reference, midi);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (one.getSample (0, i), reference.getSample (0, i)) << block << ", " << i;
    }

    // Buffers with no channels at all, in float, double and bypass. No checks follow: these calls
    // only have to return.
    juce::AudioBuffer<float> none (0, 512);
    stereo->processBlock (none, midi);
    juce::AudioBuffer<double> noneDouble (0, 512);
    stereo->processBlock (noneDouble, midi);
    stereo->processBlockBypassed (none, midi);
}
