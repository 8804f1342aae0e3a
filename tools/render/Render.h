#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

#include "Levels.h"

class MurkwellAudioProcessor;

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

// Sets a processor up from a state file (first) and the explicit flags (after,
// so they win). Returns an error message, or nothing.
juce::String applySettings (MurkwellAudioProcessor& processor, const RenderOptions& options);

// Writes the processor's state block to a file, through a temporary file.
juce::String saveState (MurkwellAudioProcessor& processor, const juce::File& file);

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
// parameter values. Checks everything it can before writing a byte, writes to a temporary file beside the output and
// renames it into place only once complete: on any failure the output path is
// left as it was. `progress` gets the fraction done; `cancel` stops early (an
// error result).
RenderResult renderFile (const RenderOptions& options, MurkwellAudioProcessor& configured,
                         const std::function<void (double)>& progress = {}, const std::atomic<bool>* cancel = nullptr);

// Writes the demo clip as a 48 kHz stereo 24-bit WAV file.
juce::String writeDemoClip (const juce::File& file);

// A file being written: a hidden temporary sibling of the target, renamed over the
// target by commit() and removed if never committed.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    const juce::File& getTemporary() const noexcept { return temporary; }
    juce::String commit();

private:
    juce::File target, temporary;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// Why a file cannot be written to this path (a missing folder, a folder in the
// way, no permission), or nothing if it looks writable.
juce::String checkWritable (const juce::File& file);
} // namespace murkwell
