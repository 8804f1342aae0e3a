// Murkwell's built LV2 and VST3 bundles against comparable effects installed from
// Debian, all loaded through the same JUCE hosting code and fed the same music at
// 48 kHz stereo in blocks of 32, 64, 512 and 2048 frames (each prepared for that size,
// as a host does when its buffer size changes): prints, per block size, the time per
// frame of each and its ratio to Murkwell (LV2, the format the peers come in), then
// Murkwell's VST3 against the Calf Bass Enhancer at every size.
//
//     peer_benchmark [SECONDS_PER_ROUND] [ROUNDS]
//
// The plug-ins take turns, round after round, so a busy machine slows all of them
// alike; the figure kept is each one's median round. Like a host's audio thread,
// the timed loop runs with flush-to-zero on. scripts/peer-benchmark.sh installs the
// peers, builds this and runs it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PluginLoader.h"
#include "TestSignals.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSizes[] = { 32, 64, 512, 2048 };
constexpr int largestBlock = 2048;

struct Setting
{
    const char* parameter; // the name the plug-in gives it
    float value;           // normalised 0..1
};

struct Entry
{
    const char* label;
    const char* bundle;
    const char* pluginName; // empty: the only plug-in in the bundle
    std::vector<Setting> settings;
    bool isMurkwell = false;
    bool isBase = false;
};

// Both of Murkwell's bands at work: Bottom and Warm switched on, at half.
const std::vector<Setting> murkwellSettings{
    { "EnableBottom", 1.0f }, { "EnableWarm", 1.0f }, { "Bottom", 0.5f }, { "Warm", 0.5f }
};

// An installed LV2 bundle, looked for where the LV2 format looks by default.
juce::String findLv2Bundle (juce::AudioPluginFormatManager& manager, const juce::String& folderName)
{
    for (auto* format : manager.getFormats())
        if (format->getName() == "LV2")
        {
            const auto locations = format->getDefaultLocationsToSearch();
            for (int i = 0; i < locations.getNumPaths(); ++i)
            {
                const auto bundle = locations[i].getChildFile (folderName);
                if (bundle.isDirectory())
                    return bundle.getFullPathName();
            }
        }
    return folderName;
}

std::vector<Entry> entries (juce::AudioPluginFormatManager& manager)
{
    static const juce::String calf = findLv2Bundle (manager, "calf.lv2");
    static const juce::String lsp = findLv2Bundle (manager, "lsp-plugins.lv2");
    static const juce::String zam = findLv2Bundle (manager, "ZaMultiCompX2.lv2");

    std::vector<Entry> list;
    list.push_back ({ "Murkwell (LV2)", MURKWELL_LV2_BUNDLE, "", murkwellSettings, true, true });
    list.push_back ({ "Murkwell (VST3)", MURKWELL_VST3_BUNDLE, "", murkwellSettings, true, false });
    list.push_back ({ "Calf Bass Enhancer", calf.toRawUTF8(), "Calf Bass Enhancer", {} });
    // Calf's bands start bypassed; all four switched in.
    list.push_back ({ "Calf Multiband Compressor",
                      calf.toRawUTF8(),
                      "Calf Multiband Compressor",
                      { { "Bypass 1", 0.0f }, { "Bypass 2", 0.0f }, { "Bypass 3", 0.0f }, { "Bypass 4", 0.0f } } });
    // Zam's three compressors start off; all three on.
    list.push_back ({ "ZaMultiCompX2",
                      zam.toRawUTF8(),
                      "ZaMultiCompX2",
                      { { "ZamComp 1 ON", 1.0f }, { "ZamComp 2 ON", 1.0f }, { "ZamComp 3 ON", 1.0f } } });
    // LSP's first band always compresses; bands 2 to 8 switched in, all eight at work.
    std::vector<Setting> lspBands;
    static const char* const lspBandNames[] = { "Compression band enable 1", "Compression band enable 2",
                                                "Compression band enable 3", "Compression band enable 4",
                                                "Compression band enable 5", "Compression band enable 6",
                                                "Compression band enable 7" };
    for (const auto* name : lspBandNames)
        lspBands.push_back ({ name, 1.0f });
    list.push_back (
        { "LSP Multiband Compressor Stereo x8", lsp.toRawUTF8(), "LSP Multiband Compressor Stereo x8", lspBands });
    return list;
}

struct Loaded
{
    Entry entry;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    std::vector<double> nanosPerFrame; // one per round at the block size being timed
    double outputRms = 0.0;
    bool finite = true;
};

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (200) == name)
            return parameter;
    return nullptr;
}

// Plays `frames` frames of the signal from `start` in blocks of `blockSize`; returns
// the time spent inside processBlock.
double play (Loaded& plugin, const StereoSignal& signal, std::size_t start, std::size_t frames, int blockSize,
             bool measureOutput)
{
    juce::MidiBuffer midi;
    double seconds = 0.0, sum = 0.0;
    auto& buffer = plugin.buffer;
    const auto block = static_cast<std::size_t> (blockSize);

    for (std::size_t done = 0; done + block <= frames; done += block)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            const auto at = (start + done + static_cast<std::size_t> (i)) % signal.left.size();
            buffer.setSample (0, i, static_cast<float> (signal.left[at]));
            buffer.setSample (1, i, static_cast<float> (signal.right[at]));
        }

        midi.clear();
        const auto t0 = std::chrono::steady_clock::now();
        plugin.instance->processBlock (buffer, midi);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();

        if (measureOutput)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    plugin.finite = plugin.finite && std::isfinite (y);
                    sum += static_cast<double> (y) * static_cast<double> (y);
                }
    }

    if (measureOutput)
        plugin.outputRms = std::sqrt (sum / (2.0 * static_cast<double> (frames)));
    return seconds;
}

// Sets the entry's parameters (again after every prepare: some LV2 plug-ins take
// their settings afresh when they are activated); says which it could not find.
bool applySettings (juce::AudioProcessor& instance, const Entry& entry, bool report)
{
    bool allFound = true;
    for (const auto& setting : entry.settings)
    {
        if (auto* parameter = findParameter (instance, setting.parameter))
        {
            parameter->setValueNotifyingHost (setting.value);
            if (report)
                std::printf ("%s: %s = %s\n", entry.label, setting.parameter,
                             parameter->getCurrentValueAsText().toRawUTF8());
        }
        else
        {
            std::fprintf (stderr, "%s: no parameter \"%s\"\n", entry.label, setting.parameter);
            allFound = false;
        }
    }
    return allFound;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const double secondsPerRound = argc > 1 ? std::max (0.5, std::atof (argv[1])) : 4.0;
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 9;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::AudioPluginFormatManager manager;
    PluginLoader::addHostingFormats (manager);

    std::vector<Loaded> plugins;
    bool allLoaded = true;
    for (auto& entry : entries (manager))
    {
        auto result =
            PluginLoader::load (manager, juce::File (entry.bundle), sampleRate, largestBlock, entry.pluginName);
        if (result.instance == nullptr)
        {
            std::fprintf (stderr, "%s: not loaded (%s)\n", entry.label, result.error.toRawUTF8());
            allLoaded = false;
            continue;
        }

        auto& instance = *result.instance;
        instance.enableAllBuses();
        instance.setRateAndBufferSizeDetails (sampleRate, largestBlock);
        instance.prepareToPlay (sampleRate, largestBlock);

        if (! applySettings (instance, entry, true))
            allLoaded = false;

        const int channels =
            std::max ({ 2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() });
        Loaded loaded{ entry, std::move (result.instance), juce::AudioBuffer<float> (channels, largestBlock), {} };
        plugins.push_back (std::move (loaded));
    }

    if (plugins.empty() || ! plugins.front().entry.isBase)
    {
        std::fprintf (stderr, "Murkwell's LV2 bundle did not load; nothing to compare with.\n");
        return 1;
    }

    const auto signal = makeMusicLikeSignal (sampleRate, 10.0);
    juce::ScopedNoDenormals noDenormals;
    std::vector<std::pair<int, double>> vst3AgainstBassEnhancer;

    for (const int blockSize : blockSizes)
    {
        const auto block = static_cast<std::size_t> (blockSize);
        const auto framesPerRound = static_cast<std::size_t> (secondsPerRound * sampleRate) / block * block;

        // Prepared afresh for this size, then two seconds each to settle (parameters
        // reach LV2 plug-ins through a run).
        for (auto& plugin : plugins)
        {
            plugin.instance->releaseResources();
            plugin.instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
            plugin.instance->prepareToPlay (sampleRate, blockSize);
            applySettings (*plugin.instance, plugin.entry, false);
            plugin.buffer.setSize (plugin.buffer.getNumChannels(), blockSize);
            plugin.nanosPerFrame.clear();
            play (plugin, signal, 0, static_cast<std::size_t> (2.0 * sampleRate), blockSize, false);
        }

        std::size_t position = 0;
        for (int round = 0; round < rounds; ++round)
        {
            for (auto& plugin : plugins)
            {
                const double seconds = play (plugin, signal, position, framesPerRound, blockSize, round == rounds - 1);
                plugin.nanosPerFrame.push_back (seconds * 1e9 / static_cast<double> (framesPerRound));
            }
            position += framesPerRound;
        }

        const double base = median (plugins.front().nanosPerFrame);
        std::printf ("\n48 kHz stereo, block %d, %d rounds of %.1f s of audio each (median round)\n\n", blockSize,
                     rounds, secondsPerRound);
        std::printf ("| %-36s | %12s | %13s | %14s |\n", "Plug-in", "ns per frame", "x Murkwell", "output RMS dB");
        std::printf ("|%s|%s|%s|%s|\n", std::string (38, '-').c_str(), std::string (14, '-').c_str(),
                     std::string (15, '-').c_str(), std::string (16, '-').c_str());
        double vst3 = 0.0, bassEnhancer = 0.0;
        for (const auto& plugin : plugins)
        {
            const double ns = median (plugin.nanosPerFrame);
            std::printf ("| %-36s | %12.1f | %13.2f | %14.1f |%s\n", plugin.entry.label, ns, ns / base,
                         juce::Decibels::gainToDecibels (plugin.outputRms, -200.0),
                         plugin.finite ? "" : " non-finite output!");
            if (plugin.entry.isMurkwell && ! plugin.entry.isBase)
                vst3 = ns;
            if (juce::String (plugin.entry.label) == "Calf Bass Enhancer")
                bassEnhancer = ns;
        }
        if (vst3 > 0.0 && bassEnhancer > 0.0)
            vst3AgainstBassEnhancer.emplace_back (blockSize, vst3 / bassEnhancer);
    }

    std::printf ("\nMurkwell (VST3) per frame, times the Calf Bass Enhancer's:\n");
    for (const auto& [blockSize, ratio] : vst3AgainstBassEnhancer)
        std::printf ("  block %4d: %.2fx\n", blockSize, ratio);

    return allLoaded ? 0 : 1;
}
