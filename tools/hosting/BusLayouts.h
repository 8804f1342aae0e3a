#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The bus layouts the tools and tests ask a processor for.
namespace BusLayouts
{
// One input bus and one output bus of the given sets.
inline juce::AudioProcessor::BusesLayout of (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Mono for one channel, stereo otherwise.
inline juce::AudioChannelSet setFor (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// Mono in and out for one channel, stereo in and out otherwise.
inline juce::AudioProcessor::BusesLayout matching (int channels)
{
    return of (setFor (channels), setFor (channels));
}
} // namespace BusLayouts
