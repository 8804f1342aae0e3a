#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace murkwell
{
// Running peak, RMS and low-band energy of a stream of blocks, for the summary
// the renderer prints. The low band is what a 2nd-order Butterworth low-pass at
// 150 Hz lets through, the region Bottom works on.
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
    struct LowPass
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    std::array<LowPass, 2> lowPass;
    double peak = 0.0, sumSquares = 0.0, lowSumSquares = 0.0;
    juce::int64 count = 0, overs = 0;
};

juce::String formatDb (double db);
} // namespace murkwell
