// What reading, converting and writing files adds to the processing itself:
// murkwell-render on a 10-minute stereo 48 kHz 24-bit WAV file against the
// processor alone on the same audio held in memory. Prints both times, the
// overhead and the real-time factors, as wall-clock time and as CPU time (all
// threads; the figure that holds on a busy machine), and what the host's bypass
// costs (the core keeps running). Best of three runs each.
//
//   render_benchmark [MINUTES]

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

#include "DemoClip.h"
#include "PluginProcessor.h"
#include "Render.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int runs = 3;

using Clock = std::chrono::steady_clock;

struct Timing
{
    double wall = 0.0, cpu = 0.0;
};

double cpuSeconds (int who)
{
    rusage usage{};
    getrusage (who, &usage);
    auto seconds = [] (const timeval& t)
    { return static_cast<double> (t.tv_sec) + 1e-6 * static_cast<double> (t.tv_usec); };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Times `work`, counting the CPU time of this process's threads, or of its
// finished child processes.
template <typename Work>
Timing measure (int who, Work&& work)
{
    const auto cpuStart = cpuSeconds (who);
    const auto start = Clock::now();
    work();
    return { std::chrono::duration<double> (Clock::now() - start).count(), cpuSeconds (who) - cpuStart };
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

// The processor alone, block by block over audio already in memory; with the host's
// bypass on, the core still runs and the dry input goes out.
Timing timeInMemory (const juce::AudioBuffer<float>& audio, bool bypassed = false)
{
    juce::AudioBuffer<float> work (audio);
    MurkwellAudioProcessor p;
    configure (p);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    return measure (RUSAGE_SELF,
                    [&]
                    {
                        for (int pos = 0; pos < work.getNumSamples(); pos += blockSize)
                        {
                            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, pos,
                                                            std::min (blockSize, work.getNumSamples() - pos));
                            if (bypassed)
                                p.processBlockBypassed (block, midi);
                            else
                                p.processBlock (block, midi);
                        }
                    });
}

// The renderer's own code, file to file, in this process.
Timing timeRenderCall (const juce::File& input, const juce::File& output)
{
    murkwell::RenderOptions options;
    options.input = input;
    options.output = output;
    MurkwellAudioProcessor p;
    configure (p);

    murkwell::RenderResult result;
    const auto timing = measure (RUSAGE_SELF, [&] { result = murkwell::renderFile (options, p); });
    if (result.error.isNotEmpty())
    {
        std::fprintf (stderr, "render failed: %s\n", result.error.toRawUTF8());
        std::exit (1);
    }
    return timing;
}

// The command-line tool as a user runs it, process start-up included.
Timing timeTool (const juce::File& input, const juce::File& output)
{
    const juce::StringArray command{
        MURKWELL_RENDER_TOOL, input.getFullPathName(), output.getFullPathName(), "--bottom", "0.6", "--warm", "0.4",
        "--warm-on"
    };
    juce::ChildProcess tool;
    bool started = false;
    const auto timing = measure (RUSAGE_CHILDREN,
                                 [&]
                                 {
                                     started = tool.start (command, juce::ChildProcess::wantStdOut);
                                     if (started)
                                     {
                                         tool.readAllProcessOutput();
                                         tool.waitForProcessToFinish (-1);
                                     }
                                 });
    if (! started || tool.getExitCode() != 0)
    {
        std::fprintf (stderr, "murkwell-render failed\n");
        std::exit (1);
    }
    return timing;
}

template <typename Timed>
Timing bestOf (Timed&& timed)
{
    Timing best{ 1e300, 1e300 };
    for (int i = 0; i < runs; ++i)
    {
        const auto t = timed();
        best = { std::min (best.wall, t.wall), std::min (best.cpu, t.cpu) };
    }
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

    // Other work on the machine takes cores from the file thread and the processor alike.
    const juce::File loadAverage ("/proc/loadavg");
    if (loadAverage.existsAsFile())
        std::printf ("Load average before timing: %s (compare figures from an otherwise idle machine)\n",
                     loadAverage.loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toRawUTF8());

    const auto memory = bestOf ([&] { return timeInMemory (audio); });
    const auto bypassed = bestOf ([&] { return timeInMemory (audio, true); });
    const auto call = bestOf ([&] { return timeRenderCall (input, output); });
    const auto tool = bestOf ([&] { return timeTool (input, output); });
    dir.deleteRecursively();

    std::printf ("\n%.1f minutes of audio, best of %d runs; overhead against the processor in memory\n", minutes, runs);
    std::printf ("  %-34s %9s %10s %9s   %9s %9s\n", "", "wall", "real time", "overhead", "CPU", "overhead");
    auto line = [&] (const char* name, const Timing& t)
    {
        std::printf ("  %-34s %8.2fs %9.0fx %+8.1f%%   %8.2fs %+8.1f%%\n", name, t.wall, audioSeconds / t.wall,
                     100.0 * (t.wall - memory.wall) / memory.wall, t.cpu, 100.0 * (t.cpu - memory.cpu) / memory.cpu);
    };
    line ("processor alone, audio in memory", memory);
    line ("the same with the host's bypass on", bypassed);
    line ("renderFile(), file to file", call);
    line ("murkwell-render, file to file", tool);
    return 0;
}
