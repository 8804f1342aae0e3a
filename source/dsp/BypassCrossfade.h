#pragma once

#include <algorithm>
#include <cmath>

// The host's bypass as a crossfade. The core keeps running while bypassed, so its
// filters, detectors and level window stay current; this only decides how much of
// the dry input the output carries. A switch either way glides over fadeSeconds
// (the same time at every rate), and once the fade is over the output is exactly
// the processed or exactly the dry signal.
class BypassCrossfade
{
public:
    static constexpr double fadeSeconds = 0.01;

    // Fade length for a sample rate; a fade under way keeps its place in the fade.
    void setSampleRate (double sampleRate) noexcept
    {
        if (sampleRate == rate)
            return;
        rate = sampleRate;
        const double frames = std::round (fadeSeconds * sampleRate);
        const int newLength = frames >= 1.0 ? static_cast<int> (std::min (frames, 1.0e6)) : 1;
        position = static_cast<int> (std::lround (static_cast<double> (position) * newLength / length));
        length = newLength;
    }

    // The first block after construction takes the host's state as it finds it: an
    // instance bypassed from its very first block is dry from frame 0, with no fade
    // from a processed sound nobody heard. Later calls do nothing.
    void begin (bool bypassed) noexcept
    {
        if (started)
            return;
        started = true;
        position = bypassed ? length : 0;
    }

    // True when the output is the processed signal and stays so for this block:
    // nothing to mix, no dry copy needed.
    bool isProcessedOnly (bool bypassed) const noexcept { return ! bypassed && position == 0; }

    // `out` holds processed frames; moves each towards `dry` by the fade's place,
    // one step of the fade per frame towards the state the host asks for. Only the
    // left channel is touched when `mono`.
    void apply (const double* dryL, const double* dryR, double* outL, double* outR, int numFrames, bool bypassed,
                bool mono) noexcept
    {
        const int target = bypassed ? length : 0;
        const int step = bypassed ? 1 : -1;
        for (int i = 0; i < numFrames; ++i)
        {
            if (position != target)
                position += step;
            if (position == 0)
                continue;
            if (position == length)
            {
                outL[i] = dryL[i];
                if (! mono)
                    outR[i] = dryR[i];
                continue;
            }
            const double dryShare = static_cast<double> (position) / length;
            outL[i] += (dryL[i] - outL[i]) * dryShare;
            if (! mono)
                outR[i] += (dryR[i] - outR[i]) * dryShare;
        }
    }

private:
    double rate = 0.0;
    int length = 1;   // frames of a whole fade
    int position = 0; // 0: processed, length: dry
    bool started = false;
};
