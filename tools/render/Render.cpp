/*
 * Renders one audio file through the effect in four stages, each returning an error message or
 * nothing, with the first error stopping the rest. openSource checks the paths and opens the
 * input. prepareEffect readies the built-in processor or a loaded plug-in for the input's layout.
 * openSink opens a writer of the same format into a temporary file, and ChunkedRun streams the
 * audio through. finish then flushes, closes and renames the temporary over the output. Source,
 * Effect and Sink hold what the stages open for the whole call, and RenderReport gathers what is
 * learnt.
 */
#include "Render.h"

#include "BusLayouts.h"
#include "OutputFile.h"
#include "PluginLoader.h"
#include "PluginProcessor.h"
#include "Settings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <future>
#include <memory>
#include <optional>

namespace murkwell
{
namespace
{
juce::String channelName (int channels)
{
    // Any count other than 1 is called stereo, since openSource has already limited inputs to one
    // or two channels.
    return channels == 1 ? "mono" : "stereo";
}

juce::String shortFormatName (const juce::AudioFormat& format)
{
    return format.getFormatName().upToFirstOccurrenceOf (" ", false, false);
}

// The formats the renderer reads and writes: FLAC too where the build has the
// codec (a Windows cross build may not).
bool isSupported (const juce::String& formatName)
{
#if JUCE_USE_FLAC
    if (formatName == juce::FlacAudioFormat().getFormatName())
        return true;
#endif
    return formatName == juce::WavAudioFormat().getFormatName() ||
           formatName == juce::AiffAudioFormat().getFormatName();
}

juce::AudioFormat* formatNamed (juce::AudioFormatManager& manager, const juce::String& name)
{
    // Returns the first match by name among the formats registered in openSource.
    for (auto* format : manager)
        if (format->getFormatName() == name)
            return format;
    return nullptr;
}

// The input file, open for reading.
struct Source
{
    // Declared before reader, so the reader is destroyed first.
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr;
};

// The paths, before anything is read or run: an input that can be opened, an
// output that is not the input and can be written.
juce::String checkPaths (const juce::File& input, const juce::File& output)
{
    if (! input.exists())
        return "cannot find the input file " + quoted (input);
    if (input.isDirectory())
        return quoted (input) + " is a folder, not an audio file";
    // Opening a plain stream catches an unreadable file before any format is tried, so the message
    // carries the system's reason.
    if (juce::FileInputStream probe (input); ! probe.openedOk())
        return "cannot read " + quoted (input) + ": " + probe.getStatus().getErrorMessage();

    // A hard link or symbolic link to the input counts as the same file here.
    if (isSameFile (input, output))
        return "the output would overwrite the input " + quoted (input) + "; choose another output name";
    if (const auto problem = checkWritable (output); problem.isNotEmpty())
        return "cannot write the output: " + problem;
    return {};
}

// Opens the input and tells what the audio is; refuses audio that Murkwell cannot
// take or that the output's format cannot hold.
juce::String openSource (const RenderOptions& options, Source& source, RenderReport& report)
{
    if (const auto problem = checkPaths (options.input, options.output); problem.isNotEmpty())
        return problem;

    source.formats.registerBasicFormats();
    source.reader.reset (source.formats.createReaderFor (options.input));
    const auto& reader = source.reader;
    // A registered format can read files this renderer does not accept, and isSupported narrows
    // them to WAV, AIFF and FLAC.
    if (reader == nullptr || ! isSupported (reader->getFormatName()))
        return quoted (options.input) + " is not a WAV, AIFF or FLAC file that can be read" +
               (reader != nullptr ? " (it is " + reader->getFormatName() + ")" : juce::String());

    source.format = formatNamed (source.formats, reader->getFormatName());
    jassert (source.format != nullptr);
    report.formatName = shortFormatName (*source.format);
    report.sampleRate = reader->sampleRate;
    report.numChannels = static_cast<int> (reader->numChannels);
    report.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    report.isFloat = reader->usesFloatingPointData;
    report.frames = reader->lengthInSamples;

    if (report.numChannels < 1 || report.numChannels > 2)
        return quoted (options.input) + " has " + juce::String (report.numChannels) +
               " channels; Murkwell works on mono and stereo files only";
    // The comparison is false for NaN, so the negation refuses NaN along with zero, negative and
    // infinite rates.
    if (! (report.sampleRate > 0.0 && std::isfinite (report.sampleRate)))
        return quoted (options.input) + " has no usable sample rate";

    // The output's extension must pick the input's own format: an input.flac with an output.wav is
    // refused.
    auto* outputFormat = source.formats.findFormatForFileExtension (options.output.getFileExtension());
    if (outputFormat == nullptr || outputFormat->getFormatName() != source.format->getFormatName())
        return "the input is a " + report.formatName + " file, so the output must be one too: give it a " +
               source.format->getFileExtensions()[0] + " name";
    if (! source.format->getPossibleBitDepths().contains (report.bitsPerSample))
        return "cannot write " + juce::String (report.bitsPerSample) + "-bit " + report.formatName + " files";
    return {};
}

// What does the work: the built-in processor, or the plug-in binary carrying the
// same settings.
struct Effect
{
    juce::AudioPluginFormatManager pluginFormats;
    // hosted owns a loaded plug-in. processor points either at it or at the caller's configured
    // processor.
    std::unique_ptr<juce::AudioPluginInstance> hosted;
    juce::AudioProcessor* processor = nullptr;
};

juce::String loadPlugin (const RenderOptions& options, MurkwellAudioProcessor& configured, RenderReport& report,
                         Effect& effect)
{
    PluginLoader::addHostingFormats (effect.pluginFormats);
    // By name: an LV2 host sees every installed LV2 plug-in, not only this bundle's.
    auto loaded = PluginLoader::load (effect.pluginFormats, options.plugin, report.sampleRate, options.blockSize,
                                      configured.getName());
    if (loaded.instance == nullptr)
        return "cannot load the plug-in " + quoted (options.plugin) + ": " + loaded.error;
    effect.hosted = std::move (loaded.instance);
    effect.processor = effect.hosted.get();
    report.processorDescription = loaded.description.name + " " + loaded.description.pluginFormatName + " (" +
                                  options.plugin.getFullPathName() + ")";
    // The hosted plug-in takes the configured processor's parameter values, so both paths render
    // with the same settings.
    return copyParameters (configured, *effect.hosted);
}

juce::String prepareEffect (const RenderOptions& options, MurkwellAudioProcessor& configured, RenderReport& report,
                            Effect& effect)
{
    effect.processor = &configured;
    report.processorDescription = "built-in processor";
    // A default File means no --plugin was given.
    if (options.plugin != juce::File())
        if (const auto problem = loadPlugin (options, configured, report, effect); problem.isNotEmpty())
            return problem;

    auto& processor = *effect.processor;
    if (! processor.setBusesLayout (BusLayouts::matching (report.numChannels)))
        return "the " + report.processorDescription + " does not take " + channelName (report.numChannels) + " audio";
    // The rate and block size are set before prepareToPlay. No block ever exceeds blockSize.
    processor.setRateAndBufferSizeDetails (report.sampleRate, options.blockSize);
    processor.prepareToPlay (report.sampleRate, options.blockSize);
    return {};
}

// The output: a writer of the input's format into a temporary file beside it.
struct Sink
{
    std::optional<PendingFile> pending;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

juce::String openSink (const RenderOptions& options, const Source& source, const RenderReport& report, Sink& sink)
{
    // The temporary's name is fixed here, before any stream opens it.
    sink.pending.emplace (options.output);
    auto stream = std::make_unique<juce::FileOutputStream> (sink.pending->getTemporary());
    if (! stream->openedOk())
        return "cannot write the output in " + quoted (options.output.getParentDirectory()) + ": " +
               stream->getStatus().getErrorMessage();
    sink.stream = stream.get();

    // FLAC's usual compression level; WAV and AIFF have no quality setting.
    const int quality = source.format->getQualityOptions().size() > 5 ? 5 : 0;
    sink.writer.reset (source.format->createWriterFor (stream.get(), report.sampleRate,
                                                       static_cast<unsigned int> (report.numChannels),
                                                       report.bitsPerSample, source.reader->metadataValues, quality));
    if (sink.writer == nullptr)
        return "cannot write a " + juce::String (report.bitsPerSample) + "-bit " + channelName (report.numChannels) +
               " " + report.formatName + " file at " + juce::String (report.sampleRate) + " Hz";
    stream.release(); // the writer owns it now
    return {};
}

// The file is read and written in chunks of whole blocks, three in rotation:
// while the processor works through one, a second thread writes out the one
// before and reads in the one after, measuring each on the way, so the file work
// runs beside the processing instead of adding to it.
class ChunkedRun
{
public:
    // chunkSize is the largest multiple of blockSize not above 65536, or one block if the block is
    // bigger: 512 gives 65536 and 1000 gives 65000. numChunks rounds up: 480000 frames make 8
    // chunks, the last 21248 frames long. Zero frames make no chunks.
    ChunkedRun (const RenderOptions& o, Source& s, Sink& k, juce::AudioProcessor& p, RenderReport& r)
        : options (o)
        , source (s)
        , sink (k)
        , processor (p)
        , report (r)
        , channels (r.numChannels)
        , chunkSize (o.blockSize * juce::jmax (1, 65536 / o.blockSize))
        , numChunks ((r.frames + chunkSize - 1) / chunkSize)
    {
        // The three slots are allocated once at full size, and chunk() only makes views onto them.
        for (auto& c : chunks)
            c.setSize (channels, chunkSize);
        report.before.prepare (report.sampleRate, channels);
        report.after.prepare (report.sampleRate, channels);
    }

    juce::String run (const std::function<void (double)>& progress, const std::atomic<bool>* cancel)
    {
        // Reading the first chunk before the loop means each pass finds chunk k already in place.
        auto fileError = readChunk (0);
        for (juce::int64 k = 0; k < numChunks && fileError.isEmpty(); ++k)
        {
            if (cancel != nullptr && cancel->load())
                return "stopped; " + quoted (options.output) + " was not written";

            // The worker writes chunk k-1 and then reads k+1 while this thread processes k. Their
            // slots (k-1)%3, k%3 and (k+1)%3 all differ, and both meters are touched only by the
            // worker.
            auto fileWork = std::async (std::launch::async,
                                        [this, k]
                                        {
                                            const auto written = writeChunk (k - 1);
                                            // A write error skips the read.
                                            return written.isNotEmpty() ? written : readChunk (k + 1);
                                        });
            auto current = chunk (k);
            process (current);
            // Waiting here makes sure the next chunk is read and the previous one written before
            // any slot is reused.
            fileError = fileWork.get();
            if (progress)
                progress (static_cast<double> (k + 1) / static_cast<double> (numChunks));
        }
        // The last processed chunk is still unwritten when the loop ends.
        if (fileError.isEmpty() && numChunks > 0)
            fileError = writeChunk (numChunks - 1);
        return fileError;
    }

private:
    juce::AudioBuffer<float> chunk (juce::int64 index)
    {
        // The final chunk holds whatever remains of the file, so it can be shorter.
        const auto length =
            static_cast<int> (juce::jmin (static_cast<juce::int64> (chunkSize), report.frames - index * chunkSize));
        // A view onto slot index % 3 with no copy.
        return { chunks[static_cast<size_t> (index % 3)].getArrayOfWritePointers(), channels, length };
    }

    juce::String readChunk (juce::int64 index)
    {
        if (index >= numChunks)
            return {};
        auto c = chunk (index);
        if (! source.reader->read (&c, 0, c.getNumSamples(), index * chunkSize, true, true))
            return "cannot read " + quoted (options.input) + " past sample " + juce::String (index * chunkSize);
        // The input is measured as it is read, before processing overwrites the slot in place.
        report.before.add (c, c.getNumSamples());
        return {};
    }

    juce::String writeChunk (juce::int64 index)
    {
        if (index < 0)
            return {};
        const auto c = chunk (index);
        // The output is measured from the slot just before it is written.
        report.after.add (c, c.getNumSamples());
        if (! sink.writer->writeFromAudioSampleBuffer (c, 0, c.getNumSamples()))
            return "cannot write " + quoted (options.output) + ": " + sink.stream->getStatus().getErrorMessage();
        return {};
    }

    void process (juce::AudioBuffer<float>& current)
    {
        const int blockSize = options.blockSize;
        // chunkSize is a whole number of blocks, so only the file's final chunk can end in a short
        // block.
        for (int start = 0; start < current.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (current.getArrayOfWritePointers(), channels, start,
                                            juce::jmin (blockSize, current.getNumSamples() - start));
            // midi stays empty, and one buffer serves every block.
            processor.processBlock (block, midi);
        }
    }

    const RenderOptions& options;
    Source& source;
    Sink& sink;
    juce::AudioProcessor& processor;
    RenderReport& report;
    const int channels, chunkSize;
    const juce::int64 numChunks;
    std::array<juce::AudioBuffer<float>, 3> chunks;
    juce::MidiBuffer midi;
};

// Completes the file and renames it into place.
juce::String finish (const RenderOptions& options, Sink& sink)
{
    // The flush comes before the writer is reset, so a full disk is reported before the rename.
    if (const auto problem = flushError (*sink.stream); problem.isNotEmpty())
        return "cannot write " + quoted (options.output) + ": " + problem;
    sink.writer.reset(); // finishes the header and closes the file
    // On an early return, PendingFile's destructor deletes the temporary instead.
    return sink.pending->commit();
}
} // namespace

RenderResult renderFile (const RenderOptions& options, MurkwellAudioProcessor& configured,
                         const std::function<void (double)>& progress, const std::atomic<bool>* cancel)
{
    RenderResult result;
    auto& report = result.report;
    Source source;
    Effect effect;
    Sink sink;

    result.error = openSource (options, source, report);
    if (result.error.isEmpty())
        result.error = prepareEffect (options, configured, report, effect);
    if (result.error.isEmpty())
        result.error = openSink (options, source, report, sink);
    // Locals are destroyed in reverse order, sink first, and an uncommitted temporary is removed
    // with it.
    if (result.error.isNotEmpty())
        return result;

    // Both meters in the report fill as the chunks pass through.
    result.error = ChunkedRun (options, source, sink, *effect.processor, report).run (progress, cancel);
    if (result.error.isNotEmpty())
        return result;

    effect.processor->releaseResources();
    result.error = finish (options, sink);
    return result;
}
} // namespace murkwell
