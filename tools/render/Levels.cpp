#include "Levels.h"

#include <cmath>
#include <limits>

namespace murkwell
{
namespace
{
double powerToDb (double power) noexcept
{
    return power > 0.0 ? 10.0 * std::log10 (power) : -std::numeric_limits<double>::infinity();
}
} // namespace

void LevelMeter::prepare (double sampleRate, int numChannels)
{
    jassert (numChannels >= 1 && numChannels <= static_cast<int> (lowPass.size()));
    juce::ignoreUnused (numChannels);

    // Bilinear-transform Butterworth: Q = 1/sqrt(2), so alpha = sin(w) / sqrt(2).
    const double w = juce::MathConstants<double>::twoPi * lowBandHz / sampleRate;
    const double alpha = std::sin (w) / juce::MathConstants<double>::sqrt2;
    const double cosW = std::cos (w);
    const double a0 = 1.0 + alpha;
    for (auto& f : lowPass)
    {
        f = {};
        f.b0 = (1.0 - cosW) / 2.0 / a0;
        f.b1 = (1.0 - cosW) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * cosW / a0;
        f.a2 = (1.0 - alpha) / a0;
    }

    peak = sumSquares = lowSumSquares = 0.0;
    count = overs = 0;
}

void LevelMeter::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int channels = juce::jmin (buffer.getNumChannels(), static_cast<int> (lowPass.size()));
    if (channels < 1)
        return;

    // Both channels in one pass with the filter state in locals: the recursion is
    // a chain of dependent steps, and two chains side by side cost about one.
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (channels - 1);
    const double rightGain = channels == 2 ? 1.0 : 0.0; // mono: the right chain idles on silence
    const auto f = lowPass[0];                           // both channels share the coefficients
    double lx1 = lowPass[0].x1, lx2 = lowPass[0].x2, ly1 = lowPass[0].y1, ly2 = lowPass[0].y2;
    double rx1 = lowPass[1].x1, rx2 = lowPass[1].x2, ry1 = lowPass[1].y1, ry2 = lowPass[1].y2;

    double blockPeak = peak, sum = 0.0, lowSum = 0.0;
    juce::int64 blockOvers = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = static_cast<double> (left[i]);
        const double r = rightGain * static_cast<double> (right[i]);

        // The newest output enters last, keeping the step-to-step dependency short.
        const double yl = (f.b0 * l + f.b1 * lx1 + f.b2 * lx2 - f.a2 * ly2) - f.a1 * ly1;
        const double yr = (f.b0 * r + f.b1 * rx1 + f.b2 * rx2 - f.a2 * ry2) - f.a1 * ry1;
        lx2 = lx1;
        lx1 = l;
        ly2 = ly1;
        ly1 = yl;
        rx2 = rx1;
        rx1 = r;
        ry2 = ry1;
        ry1 = yr;

        blockPeak = std::max (blockPeak, std::max (std::abs (l), std::abs (r)));
        blockOvers += (std::abs (l) > 1.0 ? 1 : 0) + (std::abs (r) > 1.0 ? 1 : 0);
        sum += l * l + r * r;
        lowSum += yl * yl + yr * yr;
    }

    lowPass[0].x1 = lx1;
    lowPass[0].x2 = lx2;
    lowPass[0].y1 = ly1;
    lowPass[0].y2 = ly2;
    lowPass[1].x1 = rx1;
    lowPass[1].x2 = rx2;
    lowPass[1].y1 = ry1;
    lowPass[1].y2 = ry2;

    peak = blockPeak;
    sumSquares += sum;
    lowSumSquares += lowSum;
    overs += blockOvers;
    count += static_cast<juce::int64> (numSamples) * channels;
}

double LevelMeter::peakDb() const noexcept
{
    return powerToDb (peak * peak);
}

double LevelMeter::rmsDb() const noexcept
{
    return count > 0 ? powerToDb (sumSquares / static_cast<double> (count)) : powerToDb (0.0);
}

double LevelMeter::lowBandDb() const noexcept
{
    return count > 0 ? powerToDb (lowSumSquares / static_cast<double> (count)) : powerToDb (0.0);
}

juce::String formatDb (double db)
{
    if (! std::isfinite (db))
        return "-inf";
    return juce::String (db, 1);
}
} // namespace murkwell
