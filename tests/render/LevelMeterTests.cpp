/*
 * Checks murkwell::LevelMeter against generated sines. measure prepares a meter and feeds it one
 * buffer in fixed-size blocks, then the tests compare the peak, RMS and low-band readings in dB.
 * Sines of known amplitude and frequency fix the expected numbers. Silence must read infinite, and
 * a sine above full scale must count clipped samples. Cutting the same audio into different block
 * sizes must leave the readings unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Levels.h"

// The levels murkwell-render prints: known signals give known readings, and how
// the audio is cut into blocks changes nothing.
namespace
{
constexpr double rate = 48000.0;

// Every channel gets the same sine, with sample i at phase 2π·hz·i/rate; at 48 kHz a 50 Hz cycle
// is 960 samples long.
juce::AudioBuffer<float> sine (int channels, double hz, float amplitude, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (
                ch, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));
    return b;
}

murkwell::LevelMeter measure (const juce::AudioBuffer<float>& audio, int blockSize)
{
    murkwell::LevelMeter meter;
    meter.prepare (rate, audio.getNumChannels());
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, audio.getNumSamples() - start);
        // The block aliases the source memory from offset start instead of copying it. n shortens
        // the last block: 48000 samples in 512-sample blocks give 93 full blocks (47616 samples)
        // and then a final block of 384.
        const juce::AudioBuffer<float> block (const_cast<float* const*> (audio.getArrayOfReadPointers()),
                                              audio.getNumChannels(), start, n);
        meter.add (block, n);
    }
    return meter;
}
} // namespace

TEST (LevelMeter, ReadsKnownSignals)
{
    const struct
    {
        const char* name;
        int channels;
        double hz;
        float amplitude;
        double peakDb, rmsDb, lowDbMin, lowDbMax;
    } cases[] = {
        // A sine's RMS is 3.01 dB under its peak; 50 Hz passes the 150 Hz low-pass.
        { "50 Hz stereo", 2, 50.0, 0.5f, -6.02, -9.03, -9.3, -9.0 },
        { "50 Hz mono", 1, 50.0, 0.5f, -6.02, -9.03, -9.3, -9.0 },
        // 3 kHz is more than four octaves up: over 50 dB down in the low band.
        { "3 kHz stereo", 2, 3000.0, 0.5f, -6.02, -9.03, -200.0, -60.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One second at 48 kHz; an amplitude of 0.5 gives a peak of 20·log10(0.5) ≈ -6.02 dB.
        const auto meter = measure (sine (c.channels, c.hz, c.amplitude, 48000), 512);
        EXPECT_NEAR (meter.peakDb(), c.peakDb, 0.01);
        EXPECT_NEAR (meter.rmsDb(), c.rmsDb, 0.01);
        EXPECT_GE (meter.lowBandDb(), c.lowDbMin);
        EXPECT_LE (meter.lowBandDb(), c.lowDbMax);
        // A 0.5 amplitude never reaches 1.0, so no sample may count as over.
        EXPECT_EQ (meter.samplesOverFullScale(), 0);
    }

    juce::AudioBuffer<float> zeros (2, 1000);
    zeros.clear();
    const auto silence = measure (zeros, 100);
    // isinf accepts either sign, so a reading of minus infinity for all-zero input passes.
    EXPECT_TRUE (std::isinf (silence.peakDb()) && std::isinf (silence.rmsDb()) && std::isinf (silence.lowBandDb()));

    // 100 Hz is 480 samples per cycle, so 4800 frames hold exactly ten cycles. |1.5·sin| exceeds 1
    // wherever |sin| > 2/3, which is about 54% of each cycle, so the count over 2 channels lands
    // between 4800 and 9600.
    const auto hot = measure (sine (2, 100.0, 1.5f, 4800), 512);
    EXPECT_NEAR (hot.peakDb(), 20.0 * std::log10 (1.5), 0.01);
    EXPECT_GT (hot.samplesOverFullScale(), 4800); // about half of the 9600 samples
    EXPECT_LT (hot.samplesOverFullScale(), 9600);
}

TEST (LevelMeter, BlockSizeDoesNotChangeTheReading)
{
    // Channel 0 holds only 70 Hz, while channel 1 also carries 2500 Hz, so the two channels differ
    // in their low-band share. Of the block sizes tested, only 1 divides 9999 evenly, so every
    // other size ends on a partial block.
    auto audio = sine (2, 70.0, 0.4f, 9999);
    audio.addFrom (1, 0, sine (1, 2500.0, 0.3f, 9999), 0, 0, 9999);
    const auto whole = measure (audio, audio.getNumSamples());
    for (int blockSize : { 1, 2, 7, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        const auto cut = measure (audio, blockSize);
        // The peak must match exactly, while RMS and the low band may drift by up to 1e-9 dB.
        EXPECT_DOUBLE_EQ (cut.peakDb(), whole.peakDb());
        EXPECT_NEAR (cut.rmsDb(), whole.rmsDb(), 1e-9);
        EXPECT_NEAR (cut.lowBandDb(), whole.lowBandDb(), 1e-9);
    }
}
