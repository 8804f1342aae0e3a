#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads a built plug-in bundle (a .vst3 folder, or an LV2 bundle folder) through
// JUCE's own hosting, the way a host application would.
namespace PluginLoader
{
struct Result
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;
};

// The VST3 and LV2 hosting formats, registered once per call site. The LV2 host is
// started with HOME pointing elsewhere for a moment (see the .cpp), so call this
// before starting threads of your own that read the environment.
void addHostingFormats (juce::AudioPluginFormatManager& manager);

// Loads the plug-in in `bundle` (the one named `pluginName` when the bundle or the
// LV2 world holds several), prepared for the given rate and block size.
Result load (juce::AudioPluginFormatManager& manager, const juce::File& bundle, double sampleRate, int blockSize,
             const juce::String& pluginName = {});
} // namespace PluginLoader
