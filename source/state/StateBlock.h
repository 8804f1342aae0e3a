#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class MurkwellAudioProcessor;

// The saved state: the four parameters as one line of XML inside JUCE's usual
// binary envelope ("VC2!", a 32-bit length, the text and a closing zero byte).
namespace StateBlock
{
// What a usable block holds: each attribute that was present, read as a number.
struct Settings
{
    std::optional<double> enableBottom, enableWarm, bottom, warm;
};

// Reads a block; nothing when the block is unusable (too short, wrong magic,
// no length, text that is not XML, another root element).
std::optional<Settings> parse (const void* data, int sizeInBytes);

void write (const MurkwellAudioProcessor& processor, juce::MemoryBlock& destination);

// Restores what a block holds. A block that cannot be used changes nothing.
void restore (MurkwellAudioProcessor& processor, const void* data, int sizeInBytes);
} // namespace StateBlock
