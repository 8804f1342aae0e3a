#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

#include "CommandLine.h"
#include "Levels.h"

class MurkwellAudioProcessor;

namespace murkwell
{
struct RenderReport
{
    juce::String formatName;
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::int64 frames = 0;
    juce::String processorDescription;
    LevelMeter before, after;
};

struct RenderResult
{
    juce::String error; // empty on success
    RenderReport report;
};

// Runs options.input through the effect into options.output: through `configured`
// itself, or with options.plugin set, through that bundle carrying the same
// parameter values. Checks everything it can before writing a byte, writes to a
// temporary file beside the output and renames it into place only once complete:
// on any failure the output path is left as it was. `progress` gets the fraction
// done; `cancel` stops early (an error result).
RenderResult renderFile (const RenderOptions& options, MurkwellAudioProcessor& configured,
                         const std::function<void (double)>& progress = {}, const std::atomic<bool>* cancel = nullptr);
} // namespace murkwell
