#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace murkwell
{
// Running peak, RMS and low-band energy of a stream of blocks, for the summary
// the renderer prints. The low band is what a 2nd-order Butterworth low-pass at
// 150 Hz lets through, the region Bottom works on. It is measured at half the
// sample rate, on the average of each pair of samples: far below that rate's
// limit, so the reading is the same, at half the cost of the filter recursion.
class LevelMeter
{
public:
    static constexpr double lowBandHz = 150.0;

    void prepare (double sampleRate, int numChannels);
    void add (const juce::AudioBuffer<float>& buffer, int numSamples);

    // All in dB relative to full scale; minus infinity for silence.
    double peakDb() const noexcept;
    double rmsDb() const noexcept;
    double lowBandDb() const noexcept;

    juce::int64 samplesOverFullScale() const noexcept { return overs; }

private:
    int channels = 0;
    double peak = 0.0, sumSquares = 0.0;
    juce::int64 count = 0, overs = 0;

    // The low-pass, one coefficient set, state per channel (unused right channel: zeros).
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::array<double, 2> x1{}, x2{}, y1{}, y2{};
    double lowSumSquares = 0.0;
    juce::int64 lowCount = 0;
    std::array<double, 2> heldFrame{}; // the odd sample of a block, paired with the next block's first
    bool holding = false;
};

juce::String formatDb (double db);
} // namespace murkwell
