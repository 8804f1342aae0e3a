#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace murkwell
{
// What the command line asks for.
struct RenderOptions
{
    juce::File input, output;
    juce::File stateIn, stateOut; // the plug-in's own state block, as a host saves it
    juce::File plugin;            // a built VST3 or LV2 bundle to run instead of the built-in processor
    juce::File demoOut;           // --make-demo
    std::optional<float> bottom, warm;
    std::optional<bool> bottomOn, warmOn;
    int blockSize = 512;
    bool help = false;
    bool version = false;
};

// The options, or the reason they cannot be used.
struct ParsedOptions
{
    RenderOptions options;
    juce::String error;
};

ParsedOptions parseCommandLine (const juce::StringArray& args);
juce::String usage();
} // namespace murkwell
