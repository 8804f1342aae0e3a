#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Deterministic test material: something like a mix (bass note, low-mids, a hi-hat
// of noise, a kick) with a pause, so every stage, the release rule and the
// detectors' decay all get exercised.
struct StereoSignal
{
    std::vector<double> left, right;
};

inline StereoSignal makeMusicLikeSignal (double sampleRate, double seconds, std::uint32_t seed = 1)
{
    const auto frames = static_cast<std::size_t> (sampleRate * seconds);
    StereoSignal s{ std::vector<double> (frames), std::vector<double> (frames) };
    const double twoPi = 6.283185307179586;
    std::uint32_t noise = seed;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double> (noise >> 8) / 8388608.0 - 1.0;

        const double beat = std::fmod (t, 0.5);
        const double kick =
            0.8 * std::exp (-beat * 18.0) * std::sin (twoPi * (45.0 + 80.0 * std::exp (-beat * 30.0)) * beat);
        const double bass = 0.35 * std::sin (twoPi * 55.0 * t) * (0.6 + 0.4 * std::sin (twoPi * 0.7 * t));
        const double mids = 0.12 * std::sin (twoPi * 310.0 * t + 0.3 * std::sin (twoPi * 2.0 * t));
        const double hat = std::fmod (t, 0.25) < 0.03 ? 0.2 * white : 0.0;

        const bool pause = t > seconds * 0.6 && t < seconds * 0.75;
        const double gain = pause ? 0.0 : 1.0;
        s.left[i] = gain * (kick + bass + mids + hat);
        s.right[i] = gain * (kick + 0.8 * bass - mids + 0.7 * hat);
    }
    return s;
}

// A quiet 5 kHz tone at about -60 dBFS: the filters run right at their flush level.
inline StereoSignal makeQuietTone (double sampleRate, double seconds)
{
    const auto frames = static_cast<std::size_t> (sampleRate * seconds);
    StereoSignal s{ std::vector<double> (frames), std::vector<double> (frames) };
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        s.left[i] = 0.001 * std::sin (6.283185307179586 * 5000.0 * t);
        s.right[i] = 0.001 * std::sin (6.283185307179586 * 5000.0 * t + 1.0);
    }
    return s;
}
