// What reading, converting and writing files adds to the processing itself:
// murkwell-render on a 10-minute stereo 48 kHz 24-bit WAV file against the
// processor alone on the same audio held in memory. Prints both times, the
// overhead and the real-time factors. Best of three runs each.
//
//   render_benchmark [MINUTES]

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DemoClip.h"
#include "PluginProcessor.h"
#include "Render.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int runs = 3;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// The demo clip over and over, as a 24-bit WAV file.
bool writeLongFile (const juce::File& file, double minutes)
{
    const auto clip = murkwell::makeDemoClip (sampleRate);
    const auto frames = static_cast<juce::int64> (minutes * 60.0 * sampleRate);
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    for (juce::int64 done = 0; done < frames;)
    {
        const auto n = static_cast<int> (std::min (static_cast<juce::int64> (clip.getNumSamples()), frames - done));
        if (! writer->writeFromAudioSampleBuffer (clip, 0, n))
            return false;
        done += n;
    }
    return true;
}

void configure (MurkwellAudioProcessor& p)
{
    p.bottom->setValueNotifyingHost (p.bottom->convertTo0to1 (0.6f));
    p.warm->setValueNotifyingHost (p.warm->convertTo0to1 (0.4f));
    p.enableWarm->setValueNotifyingHost (1.0f);
}

// The processor alone, block by block over audio already in memory.
double timeInMemory (const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> work (audio);
    MurkwellAudioProcessor p;
    configure (p);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    const auto start = Clock::now();
    for (int pos = 0; pos < work.getNumSamples(); pos += blockSize)
    {
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, pos,
                                        std::min (blockSize, work.getNumSamples() - pos));
        p.processBlock (block, midi);
    }
    return secondsSince (start);
}

// The renderer's own code, file to file, in this process.
double timeRenderCall (const juce::File& input, const juce::File& output)
{
    murkwell::RenderOptions options;
    options.input = input;
    options.output = output;
    MurkwellAudioProcessor p;
    configure (p);

    const auto start = Clock::now();
    const auto result = murkwell::renderFile (options, p);
    const auto seconds = secondsSince (start);
    if (result.error.isNotEmpty())
    {
        std::fprintf (stderr, "render failed: %s\n", result.error.toRawUTF8());
        std::exit (1);
    }
    return seconds;
}

// The command-line tool as a user runs it, process start-up included.
double timeTool (const juce::File& input, const juce::File& output)
{
    juce::ChildProcess tool;
    const auto start = Clock::now();
    if (! tool.start (juce::StringArray { MURKWELL_RENDER_TOOL, input.getFullPathName(), output.getFullPathName(),
                                          "--bottom", "0.6", "--warm", "0.4", "--warm-on" },
                      juce::ChildProcess::wantStdOut))
    {
        std::fprintf (stderr, "cannot start %s\n", MURKWELL_RENDER_TOOL);
        std::exit (1);
    }
    tool.readAllProcessOutput();
    tool.waitForProcessToFinish (-1);
    const auto seconds = secondsSince (start);
    if (tool.getExitCode() != 0)
    {
        std::fprintf (stderr, "murkwell-render failed\n");
        std::exit (1);
    }
    return seconds;
}

template <typename Timed>
double bestOf (Timed&& timed)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min (best, timed());
    return best;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const double minutes = argc > 1 ? std::atof (argv[1]) : 10.0;
    const double audioSeconds = minutes * 60.0;

    const auto dir = juce::File::createTempFile ("murkwell-render-benchmark");
    dir.createDirectory();
    const auto input = dir.getChildFile ("long.wav");
    const auto output = dir.getChildFile ("long-out.wav");

    std::printf ("Writing %.1f minutes of stereo 48 kHz 24-bit WAV...\n", minutes);
    if (! writeLongFile (input, minutes))
    {
        std::fprintf (stderr, "cannot write %s\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    // The in-memory run gets the exact samples the renderer reads.
    juce::AudioBuffer<float> audio;
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
        audio.setSize (2, static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    const double memory = bestOf ([&] { return timeInMemory (audio); });
    const double call = bestOf ([&] { return timeRenderCall (input, output); });
    const double tool = bestOf ([&] { return timeTool (input, output); });
    dir.deleteRecursively();

    auto line = [&] (const char* name, double seconds)
    {
        std::printf ("  %-34s %7.2f s  %6.0fx real time  %+6.1f %%\n", name, seconds, audioSeconds / seconds,
                     100.0 * (seconds - memory) / memory);
    };
    std::printf ("\n%.1f minutes of audio, best of %d runs (overhead against the processor in memory):\n", minutes,
                 runs);
    line ("processor alone, audio in memory", memory);
    line ("renderFile(), file to file", call);
    line ("murkwell-render, file to file", tool);
    return 0;
}
