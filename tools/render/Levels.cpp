/*
 * Accumulates peak, RMS, an over-full-scale count and low-band energy across successive blocks.
 * prepare must run first: it sets the channel count, computes the half-rate low-pass coefficients
 * and resets every sum and filter state. add updates the sums block by block, carrying filter
 * state and any odd leftover sample into the next call. As a result, blocks of any length give the
 * same totals as one long block. The dB getters read the running sums at any point.
 */
#include "Levels.h"

#include <cmath>
#include <limits>

namespace murkwell
{
namespace
{
double powerToDb (double power) noexcept
{
    // Zero power gives minus infinity, which formatDb prints as "-inf".
    return power > 0.0 ? 10.0 * std::log10 (power) : -std::numeric_limits<double>::infinity();
}
} // namespace

void LevelMeter::prepare (double sampleRate, int numChannels)
{
    jassert (numChannels >= 1 && numChannels <= 2);
    // Release builds skip the assertion, so the count is clamped to one or two.
    channels = juce::jlimit (1, 2, numChannels);

    // Bilinear-transform Butterworth at the halved rate: Q = 1/sqrt(2), so
    // alpha = sin(w) / sqrt(2).
    const double w = juce::MathConstants<double>::twoPi * lowBandHz / (sampleRate / 2.0);
    const double alpha = std::sin (w) / juce::MathConstants<double>::sqrt2;
    const double cosW = std::cos (w);
    const double a0 = 1.0 + alpha;
    // Every coefficient is divided by a0, so the recursion below assumes a leading coefficient of
    // 1.
    b0 = (1.0 - cosW) / 2.0 / a0;
    b1 = (1.0 - cosW) / a0;
    b2 = b0;
    a1 = -2.0 * cosW / a0;
    a2 = (1.0 - alpha) / a0;

    x1 = x2 = y1 = y2 = {};
    peak = sumSquares = lowSumSquares = 0.0;
    count = overs = lowCount = 0;
    holding = false;
}

void LevelMeter::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= channels);
    if (numSamples <= 0)
        return;

    // Peak and plain energy, per channel, in loops the compiler can keep wide.
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        const auto range = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
        // The absolute peak comes from the extremes: a minimum of -0.8 and a maximum of 0.6 give
        // 0.8.
        const double blockPeak = static_cast<double> (juce::jmax (-range.getStart(), range.getEnd()));
        peak = juce::jmax (peak, blockPeak);
        // Overs are counted per sample only when the block's peak exceeds 1, which skips that pass
        // for ordinary blocks.
        if (blockPeak > 1.0)
            for (int i = 0; i < numSamples; ++i)
                overs += std::abs (data[i]) > 1.0f ? 1 : 0;

        // Four independent running sums let the multiply-adds overlap. A tail of fewer than four
        // samples goes into lane 0.
        double partial[4] = {};
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            for (int lane = 0; lane < 4; ++lane)
                partial[lane] += static_cast<double> (data[i + lane]) * static_cast<double> (data[i + lane]);
        for (; i < numSamples; ++i)
            partial[0] += static_cast<double> (data[i]) * static_cast<double> (data[i]);
        sumSquares += partial[0] + partial[1] + partial[2] + partial[3];
    }
    // count covers every sample of every channel, so RMS averages over both channels together.
    count += static_cast<juce::int64> (numSamples) * channels;

    // The low band: both channels side by side (two independent recursions cost
    // about one), with the state in locals so it stays in registers.
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (channels - 1);
    // For mono, right reads channel 0 but is multiplied by zero.
    const double rightGain = channels == 2 ? 1.0 : 0.0; // mono: the right chain idles on zeros
    double lx1 = x1[0], lx2 = x2[0], ly1 = y1[0], ly2 = y2[0];
    double rx1 = x1[1], rx2 = x2[1], ry1 = y1[1], ry2 = y2[1];
    double lowSum = 0.0;
    juce::int64 steps = 0;

    auto step = [&] (double l, double r)
    {
        // The newest output enters last, keeping the step-to-step dependency short.
        const double yl = (b0 * l + b1 * lx1 + b2 * lx2 - a2 * ly2) - a1 * ly1;
        const double yr = (b0 * r + b1 * rx1 + b2 * rx2 - a2 * ry2) - a1 * ry1;
        lx2 = lx1;
        lx1 = l;
        ly2 = ly1;
        ly1 = yl;
        rx2 = rx1;
        rx1 = r;
        ry2 = ry1;
        ry1 = yr;
        lowSum += yl * yl + yr * yr;
        ++steps;
    };

    int i = 0;
    // A sample held from the previous block pairs with this block's first. Blocks of 513 and 513
    // therefore give the same pairs as one block of 1026.
    if (holding)
    {
        step (0.5 * (heldFrame[0] + static_cast<double> (left[0])),
              0.5 * (heldFrame[1] + rightGain * static_cast<double> (right[0])));
        holding = false;
        i = 1;
    }
    for (; i + 1 < numSamples; i += 2)
        step (0.5 * (static_cast<double> (left[i]) + static_cast<double> (left[i + 1])),
              0.5 * rightGain * (static_cast<double> (right[i]) + static_cast<double> (right[i + 1])));
    if (i < numSamples)
    {
        heldFrame = { static_cast<double> (left[i]), rightGain * static_cast<double> (right[i]) };
        holding = true;
    }

    x1 = { lx1, rx1 };
    x2 = { lx2, rx2 };
    y1 = { ly1, ry1 };
    y2 = { ly2, ry2 };
    lowSumSquares += lowSum;
    // steps counts half-rate frames. For mono, the right chain's zero outputs add nothing, and
    // multiplying by one channel counts only the left.
    lowCount += steps * channels;
}

double LevelMeter::peakDb() const noexcept
{
    return powerToDb (peak * peak);
}

double LevelMeter::rmsDb() const noexcept
{
    // Before anything is added, the level reads as silence, minus infinity.
    return count > 0 ? powerToDb (sumSquares / static_cast<double> (count)) : powerToDb (0.0);
}

double LevelMeter::lowBandDb() const noexcept
{
    return lowCount > 0 ? powerToDb (lowSumSquares / static_cast<double> (lowCount)) : powerToDb (0.0);
}

juce::String formatDb (double db)
{
    if (! std::isfinite (db))
        return "-inf";
    // One decimal place: -12.34 prints as "-12.3".
    return juce::String (db, 1);
}
} // namespace murkwell
