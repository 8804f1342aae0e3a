#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace murkwell
{
// A short groove to hear the effect on, synthesised here so it ships with no
// samples: a bass line over kick, snare and hi-hat, off-beat stabs and a soft
// chord in the low mids, balanced like a finished mix (the effect levels the
// lows against the highs, so a clip with no top end would only show it cutting).
// Two bars at 120 BPM played twice (8 s), stereo, peaking near -6 dBFS.
juce::AudioBuffer<float> makeDemoClip (double sampleRate);

// Writes the demo clip as a 48 kHz stereo 24-bit WAV file. Returns an error
// message, or nothing.
juce::String writeDemoClip (const juce::File& file);

constexpr double demoSampleRate = 48000.0;
constexpr int demoBitsPerSample = 24;
} // namespace murkwell
