#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace murkwell
{
// A short groove to hear the effect on, synthesised here so it ships with no
// samples: a bass line over kick, snare and hi-hat, off-beat stabs and a soft
// chord in the low mids, balanced like a finished mix (the effect levels the
// lows against the highs, so a clip with no top end would only show it cutting). Two bars at 120 BPM played twice (8
// s), stereo, peaking near -6 dBFS.
juce::AudioBuffer<float> makeDemoClip (double sampleRate);

constexpr double demoSampleRate = 48000.0;
constexpr int demoBitsPerSample = 24;
} // namespace murkwell
