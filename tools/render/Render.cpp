#include "Render.h"

#include "DemoClip.h"
#include "ParameterUpdates.h"
#include "PluginLoader.h"
#include "PluginProcessor.h"
#include "StateBlock.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>

namespace murkwell
{
namespace
{
constexpr int maxBlockSize = 65536;

juce::File fileFromArgument (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

// A whole-string number: "0.5" yes, "0.5x", "" or "nan" no.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return {};
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return {};
    return value;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    const auto pathA = fs::weakly_canonical (fs::path (a.getFullPathName().toStdString()), ea);
    const auto pathB = fs::weakly_canonical (fs::path (b.getFullPathName().toStdString()), eb);
    if (! ea && ! eb && pathA == pathB)
        return true;

    // Hard links: two names, one file.
    std::error_code ec;
    return a.existsAsFile() && b.existsAsFile() && fs::equivalent (pathA, pathB, ec) && ! ec;
}

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

juce::String channelName (int channels)
{
    return channels == 1 ? "mono" : "stereo";
}

juce::AudioProcessor::BusesLayout layoutFor (int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

juce::String shortFormatName (const juce::AudioFormat& format)
{
    return format.getFormatName().upToFirstOccurrenceOf (" ", false, false);
}

// The formats the renderer reads and writes.
bool isSupported (const juce::String& formatName)
{
    return formatName == juce::WavAudioFormat().getFormatName() ||
           formatName == juce::AiffAudioFormat().getFormatName() ||
           formatName == juce::FlacAudioFormat().getFormatName();
}

juce::AudioFormat* formatNamed (juce::AudioFormatManager& manager, const juce::String& name)
{
    for (auto* format : manager)
        if (format->getFormatName() == name)
            return format;
    return nullptr;
}

// Copies the built-in processor's settings onto a hosted instance of the plug-in,
// by parameter name (hosts may add parameters of their own, such as a bypass).
juce::String copyParameters (const juce::AudioProcessor& from, juce::AudioProcessor& to)
{
    for (auto* source : from.getParameters())
    {
        const auto name = source->getName (1024);
        juce::AudioProcessorParameter* target = nullptr;
        for (auto* candidate : to.getParameters())
            if (candidate->getName (1024) == name)
                target = candidate;

        if (target == nullptr)
        {
            juce::StringArray names;
            for (auto* candidate : to.getParameters())
                names.add (candidate->getName (1024));
            return "the plug-in has no parameter named \"" + name + "\" (it has: " + names.joinIntoString (", ") + ")";
        }
        target->setValueNotifyingHost (source->getValue());
    }
    return {};
}

// The flush is the last chance to see a full disk before the file is committed.
juce::String flushError (juce::FileOutputStream& stream)
{
    stream.flush();
    if (stream.getStatus().failed())
        return stream.getStatus().getErrorMessage();
    return {};
}
} // namespace

juce::String usage()
{
    return "Usage:\n"
           "  murkwell-render IN OUT [options]     run an audio file through Murkwell\n"
           "  murkwell-render --make-demo OUT.wav  write the demo clip (8 s, 48 kHz stereo 24-bit)\n"
           "  murkwell-render --save-state FILE [options]\n"
           "                                       write a settings file without rendering\n"
           "\n"
           "IN and OUT are WAV, AIFF or FLAC files, mono or stereo. OUT gets the format,\n"
           "sample rate, channel count and bit depth of IN.\n"
           "\n"
           "Options:\n"
           "  --bottom 0..1        weight below 150 Hz, with the sub band around 56 Hz\n"
           "  --warm 0..1          the low-mid band around 284 Hz, for small speakers\n"
           "  --bottom-on, --bottom-off, --warm-on, --warm-off\n"
           "                       switch either section (default: Bottom on, Warm off)\n"
           "  --state FILE         start from a saved state block (flags given as well win)\n"
           "  --save-state FILE    save the settings used as a state block\n"
           "  --plugin PATH        run a built Murkwell.vst3 or Murkwell.lv2 bundle instead\n"
           "                       of the built-in processor\n"
           "  --block N            samples per processing block (default 512)\n"
           "  --help               show this text\n"
           "  --version            show the version\n";
}

ParsedOptions parseCommandLine (const juce::StringArray& args)
{
    ParsedOptions parsed;
    auto& o = parsed.options;
    juce::StringArray positional;

    auto fail = [&parsed] (const juce::String& message) -> ParsedOptions&
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String value;
        bool hasValue = false;

        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        auto takeValue = [&]() -> bool
        {
            if (hasValue)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };

        if (arg == "--help" || arg == "-h")
        {
            o.help = true;
        }
        else if (arg == "--version")
        {
            o.version = true;
        }
        else if (arg == "--bottom" || arg == "--warm")
        {
            if (! takeValue())
                return fail (arg + " needs a number from 0 to 1");
            const auto number = parseNumber (value);
            if (! number || *number < 0.0 || *number > 1.0)
                return fail (arg + " must be a number from 0 to 1, not \"" + value + "\"");
            (arg == "--bottom" ? o.bottom : o.warm) = static_cast<float> (*number);
        }
        else if (arg == "--bottom-on" || arg == "--bottom-off")
        {
            o.bottomOn = arg == "--bottom-on";
        }
        else if (arg == "--warm-on" || arg == "--warm-off")
        {
            o.warmOn = arg == "--warm-on";
        }
        else if (arg == "--state" || arg == "--save-state" || arg == "--plugin" || arg == "--make-demo")
        {
            if (! takeValue() || value.isEmpty())
                return fail (arg + " needs a file name");
            const auto file = fileFromArgument (value);
            if (arg == "--state")
                o.stateIn = file;
            else if (arg == "--save-state")
                o.stateOut = file;
            else if (arg == "--plugin")
                o.plugin = file;
            else
                o.demoOut = file;
        }
        else if (arg == "--block")
        {
            if (! takeValue())
                return fail ("--block needs a number of samples");
            const auto number = parseNumber (value);
            if (! number || *number < 1.0 || *number > maxBlockSize || std::floor (*number) != *number)
                return fail ("--block must be a whole number from 1 to " + juce::String (maxBlockSize) + ", not \"" +
                             value + "\"");
            o.blockSize = static_cast<int> (*number);
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            return fail ("unknown option \"" + arg + "\"");
        }
        else
        {
            positional.add (args[i]);
        }
    }

    if (o.help || o.version)
        return parsed;

    if (o.demoOut != juce::File())
    {
        if (! positional.isEmpty())
            return fail ("--make-demo takes only the file to write");
        return parsed;
    }

    if (positional.isEmpty() && o.stateOut != juce::File())
        return parsed;

    if (positional.size() != 2)
        return fail (positional.size() < 2 ? "give an input and an output file" : "too many file names");

    o.input = fileFromArgument (positional[0]);
    o.output = fileFromArgument (positional[1]);
    return parsed;
}

juce::String applySettings (MurkwellAudioProcessor& processor, const RenderOptions& options)
{
    if (options.stateIn != juce::File())
    {
        const auto& file = options.stateIn;
        if (! file.existsAsFile())
            return "cannot find the state file " + quoted (file);

        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
            return "cannot read the state file " + quoted (file);

        // Read by the plug-in's own reader: a block it would ignore is refused here
        // with a message, before any output exists.
        if (block.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()) ||
            ! StateBlock::parse (block.getData(), static_cast<int> (block.getSize())))
            return quoted (file) + " is not a Murkwell state file";

        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    if (options.bottom)
        setAmount (*processor.bottom, *options.bottom);
    if (options.warm)
        setAmount (*processor.warm, *options.warm);
    if (options.bottomOn)
        setSwitch (*processor.enableBottom, *options.bottomOn);
    if (options.warmOn)
        setSwitch (*processor.enableWarm, *options.warmOn);
    return {};
}

juce::String checkWritable (const juce::File& file)
{
    if (file.isDirectory())
        return quoted (file) + " is a folder";

    const auto folder = file.getParentDirectory();
    if (! folder.exists())
        return "the folder " + quoted (folder) + " does not exist";
    if (! folder.isDirectory())
        return quoted (folder) + " is not a folder";
    if (! folder.hasWriteAccess())
        return "no permission to write in " + quoted (folder);
    // The new file replaces the old one by a rename, which a read-only file would
    // not stop: ask for the permission it would have needed.
    if (file.existsAsFile() && ! file.hasWriteAccess())
        return quoted (file) + " is read-only";
    return {};
}

PendingFile::PendingFile (const juce::File& targetFile)
    : target (targetFile)
    , temporary (targetFile.getParentDirectory().getNonexistentChildFile ("." + targetFile.getFileName() + ".partial",
                                                                          {}, false))
{
}

PendingFile::~PendingFile()
{
    if (! committed)
        temporary.deleteFile();
}

juce::String PendingFile::commit()
{
    // rename() replaces the target in one step: readers see the old file or the
    // new one, never a mix.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return "cannot write " + quoted (target) + ": " + juce::String (std::strerror (errno));
    committed = true;
    return {};
}

juce::String saveState (MurkwellAudioProcessor& processor, const juce::File& file)
{
    if (const auto problem = checkWritable (file); problem.isNotEmpty())
        return "cannot save the state: " + problem;

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    PendingFile pending (file);
    if (! pending.getTemporary().replaceWithData (block.getData(), block.getSize()))
        return "cannot write the state file " + quoted (file);
    return pending.commit();
}

RenderResult renderFile (const RenderOptions& options, MurkwellAudioProcessor& configured,
                         const std::function<void (double)>& progress, const std::atomic<bool>* cancel)
{
    RenderResult result;
    auto& report = result.report;
    auto fail = [&result] (const juce::String& message) -> RenderResult&
    {
        result.error = message;
        return result;
    };

    const auto& input = options.input;
    const auto& output = options.output;

    // The input.
    if (! input.exists())
        return fail ("cannot find the input file " + quoted (input));
    if (input.isDirectory())
        return fail (quoted (input) + " is a folder, not an audio file");
    {
        juce::FileInputStream probe (input);
        if (! probe.openedOk())
            return fail ("cannot read " + quoted (input) + ": " + probe.getStatus().getErrorMessage());
    }

    // The output, before anything is read or run.
    if (isSameFile (input, output))
        return fail ("the output would overwrite the input " + quoted (input) + "; choose another output name");
    if (const auto problem = checkWritable (output); problem.isNotEmpty())
        return fail ("cannot write the output: " + problem);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr || ! isSupported (reader->getFormatName()))
        return fail (quoted (input) + " is not a WAV, AIFF or FLAC file that can be read" +
                     (reader != nullptr ? " (it is " + reader->getFormatName() + ")" : juce::String()));

    auto* format = formatNamed (formats, reader->getFormatName());
    jassert (format != nullptr);
    report.formatName = shortFormatName (*format);
    report.sampleRate = reader->sampleRate;
    report.numChannels = static_cast<int> (reader->numChannels);
    report.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    report.isFloat = reader->usesFloatingPointData;
    report.frames = reader->lengthInSamples;

    if (report.numChannels < 1 || report.numChannels > 2)
        return fail (quoted (input) + " has " + juce::String (report.numChannels) +
                     " channels; Murkwell works on mono and stereo files only");
    if (! (report.sampleRate > 0.0 && std::isfinite (report.sampleRate)))
        return fail (quoted (input) + " has no usable sample rate");

    auto* outputFormat = formats.findFormatForFileExtension (output.getFileExtension());
    if (outputFormat == nullptr || outputFormat->getFormatName() != format->getFormatName())
        return fail ("the input is a " + report.formatName + " file, so the output must be one too: give it a " +
                     format->getFileExtensions()[0] + " name");
    if (! format->getPossibleBitDepths().contains (report.bitsPerSample))
        return fail ("cannot write " + juce::String (report.bitsPerSample) + "-bit " + report.formatName + " files");

    // The processor: the built-in one, or the plug-in binary carrying the same settings.
    const int channels = report.numChannels;
    const int blockSize = options.blockSize;
    juce::AudioPluginFormatManager pluginFormats;
    std::unique_ptr<juce::AudioPluginInstance> hosted;
    juce::AudioProcessor* processor = &configured;
    report.processorDescription = "built-in processor";

    if (options.plugin != juce::File())
    {
        PluginLoader::addHostingFormats (pluginFormats);
        // By name: an LV2 host sees every installed LV2 plug-in, not only this bundle's.
        auto loaded =
            PluginLoader::load (pluginFormats, options.plugin, report.sampleRate, blockSize, configured.getName());
        if (loaded.instance == nullptr)
            return fail ("cannot load the plug-in " + quoted (options.plugin) + ": " + loaded.error);
        hosted = std::move (loaded.instance);
        processor = hosted.get();
        report.processorDescription = loaded.description.name + " " + loaded.description.pluginFormatName + " (" +
                                      options.plugin.getFullPathName() + ")";
        if (const auto problem = copyParameters (configured, *hosted); problem.isNotEmpty())
            return fail (problem);
    }

    if (! processor->setBusesLayout (layoutFor (channels)))
        return fail ("the " + report.processorDescription + " does not take " + channelName (channels) + " audio");
    processor->setRateAndBufferSizeDetails (report.sampleRate, blockSize);
    processor->prepareToPlay (report.sampleRate, blockSize);

    // Now the output: a temporary file beside it.
    PendingFile pending (output);
    auto stream = std::make_unique<juce::FileOutputStream> (pending.getTemporary());
    if (! stream->openedOk())
        return fail ("cannot write the output in " + quoted (output.getParentDirectory()) + ": " +
                     stream->getStatus().getErrorMessage());
    auto* streamView = stream.get();

    // FLAC's usual compression level; WAV and AIFF have no quality setting.
    const int quality = format->getQualityOptions().size() > 5 ? 5 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), report.sampleRate, static_cast<unsigned int> (channels),
                                 report.bitsPerSample, reader->metadataValues, quality));
    if (writer == nullptr)
        return fail ("cannot write a " + juce::String (report.bitsPerSample) + "-bit " + channelName (channels) + " " +
                     report.formatName + " file at " + juce::String (report.sampleRate) + " Hz");
    stream.release(); // the writer owns it now

    report.before.prepare (report.sampleRate, channels);
    report.after.prepare (report.sampleRate, channels);

    // The file is read and written in chunks of whole blocks, three in rotation:
    // while the processor works through one, a second thread writes out the one
    // before and reads in the one after, measuring each on the way, so the file
    // work runs beside the processing instead of adding to it.
    const int chunkSize = blockSize * juce::jmax (1, 65536 / blockSize);
    const juce::int64 numChunks = (report.frames + chunkSize - 1) / chunkSize;
    std::array<juce::AudioBuffer<float>, 3> chunks;
    for (auto& c : chunks)
        c.setSize (channels, chunkSize);

    auto chunk = [&] (juce::int64 index)
    {
        const auto length =
            static_cast<int> (juce::jmin (static_cast<juce::int64> (chunkSize), report.frames - index * chunkSize));
        return juce::AudioBuffer<float> (chunks[static_cast<size_t> (index % 3)].getArrayOfWritePointers(), channels,
                                         length);
    };
    auto readChunk = [&] (juce::int64 index) -> juce::String
    {
        if (index >= numChunks)
            return {};
        auto c = chunk (index);
        if (! reader->read (&c, 0, c.getNumSamples(), index * chunkSize, true, true))
            return "cannot read " + quoted (input) + " past sample " + juce::String (index * chunkSize);
        report.before.add (c, c.getNumSamples());
        return {};
    };
    auto writeChunk = [&] (juce::int64 index) -> juce::String
    {
        if (index < 0)
            return {};
        const auto c = chunk (index);
        report.after.add (c, c.getNumSamples());
        if (! writer->writeFromAudioSampleBuffer (c, 0, c.getNumSamples()))
            return "cannot write " + quoted (output) + ": " + streamView->getStatus().getErrorMessage();
        return {};
    };

    juce::MidiBuffer midi;
    auto fileError = readChunk (0);
    for (juce::int64 k = 0; k < numChunks && fileError.isEmpty(); ++k)
    {
        if (cancel != nullptr && cancel->load())
            return fail ("stopped; " + quoted (output) + " was not written");

        auto fileWork = std::async (std::launch::async,
                                    [&, k]
                                    {
                                        const auto written = writeChunk (k - 1);
                                        return written.isNotEmpty() ? written : readChunk (k + 1);
                                    });

        auto current = chunk (k);
        for (int start = 0; start < current.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (current.getArrayOfWritePointers(), channels, start,
                                            juce::jmin (blockSize, current.getNumSamples() - start));
            processor->processBlock (block, midi);
        }

        fileError = fileWork.get();
        if (progress)
            progress (static_cast<double> (k + 1) / static_cast<double> (numChunks));
    }
    if (fileError.isEmpty() && numChunks > 0)
        fileError = writeChunk (numChunks - 1);
    if (fileError.isNotEmpty())
        return fail (fileError);

    processor->releaseResources();

    if (const auto problem = flushError (*streamView); problem.isNotEmpty())
        return fail ("cannot write " + quoted (output) + ": " + problem);
    writer.reset(); // finishes the header and closes the file

    if (const auto problem = pending.commit(); problem.isNotEmpty())
        return fail (problem);
    return result;
}

juce::String writeDemoClip (const juce::File& file)
{
    juce::WavAudioFormat wav;
    if (! file.hasFileExtension (wav.getFileExtensions().joinIntoString (";")))
        return "the demo clip is a WAV file: give it a .wav name";
    if (const auto problem = checkWritable (file); problem.isNotEmpty())
        return "cannot write the demo clip: " + problem;

    const auto clip = makeDemoClip (demoSampleRate);

    PendingFile pending (file);
    auto stream = std::make_unique<juce::FileOutputStream> (pending.getTemporary());
    if (! stream->openedOk())
        return "cannot write the demo clip: " + stream->getStatus().getErrorMessage();
    auto* streamView = stream.get();

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), demoSampleRate, static_cast<unsigned int> (clip.getNumChannels()), demoBitsPerSample, {}, 0));
    if (writer == nullptr)
        return "cannot write the demo clip";
    stream.release();

    if (! writer->writeFromAudioSampleBuffer (clip, 0, clip.getNumSamples()))
        return "cannot write " + quoted (file) + ": " + streamView->getStatus().getErrorMessage();
    if (const auto problem = flushError (*streamView); problem.isNotEmpty())
        return "cannot write " + quoted (file) + ": " + problem;
    writer.reset();
    return pending.commit();
}
} // namespace murkwell
