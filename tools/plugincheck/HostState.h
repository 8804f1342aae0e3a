#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What a host does with a hosted plug-in's state and parameters.
namespace murkwell::check
{
// Parameter values reach a host's side only through processing: one short block
// of silence, as a host would run.
void settle (juce::AudioProcessor& plugin);

// The block the plug-in's component gives a host saving it.
juce::MemoryBlock componentState (juce::AudioProcessor& plugin);

// Gives the plug-in's component a saved block, as a host loading a project does.
void setComponentState (juce::AudioProcessor& plugin, const juce::MemoryBlock& block);

// Every parameter as "Name=value" on one line, values as the host sees them.
juce::String parameterLine (juce::AudioProcessor& plugin);

// The parameter the host lists under this name, or nothing.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name);
} // namespace murkwell::check
