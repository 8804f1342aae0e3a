#pragma once

#include <juce_core/juce_core.h>

class MurkwellAudioProcessor;

// The saved state: the four parameters as one line of XML inside JUCE's usual
// binary envelope ("VC2!", a 32-bit length, the text and a closing zero byte).
namespace StateBlock
{
void write (const MurkwellAudioProcessor& processor, juce::MemoryBlock& destination);

// Restores what a block holds. A block that cannot be used changes nothing.
void restore (MurkwellAudioProcessor& processor, const void* data, int sizeInBytes);
} // namespace StateBlock
