#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CommandLine.h"

class MurkwellAudioProcessor;

namespace murkwell
{
// Sets a processor up from a state file (first) and the explicit flags (after,
// so they win). Returns an error message, or nothing.
juce::String applySettings (MurkwellAudioProcessor& processor, const RenderOptions& options);

// Writes the processor's state block to a file, through a temporary file.
juce::String saveState (MurkwellAudioProcessor& processor, const juce::File& file);

// Copies the built-in processor's settings onto a hosted instance of the plug-in,
// by parameter name (hosts may add parameters of their own, such as a bypass).
// Returns an error message, or nothing.
juce::String copyParameters (const juce::AudioProcessor& from, juce::AudioProcessor& to);
} // namespace murkwell
