/*
 * Runs the murkwell-render binary as a child process and checks its files against what an
 * in-process MurkwellAudioProcessor makes of the same audio. Helpers write generated material
 * through JUCE's basic formats and build the tool's flags from Settings. They read the output
 * back, and expectedOutput replays the input through a processor in blocks, so the two can be
 * compared sample by sample within one output quantum. Each fixture works in a fresh temporary
 * folder from TempFolder. Parameterised suites cover formats, saved state, rejected input that
 * must leave the folder unchanged and, when bundles are configured, hosted plug-ins.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <optional>

#include "BusLayouts.h"
#include "MurkwellProduct.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

// murkwell-render, the built binary, run on small generated files the way a user
// runs it, against the processor compiled in here.
namespace
{
// The binary's path comes from a build-time definition.
const juce::File renderTool (MURKWELL_RENDER_TOOL);

struct Run
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// Output is read to the end before waiting for exit, and the wait is capped at 60 seconds. A tool
// that cannot start leaves exitCode at -1, with the reason as its output, so the ASSERT_EQ on exit
// code prints why.
Run runTool (const juce::StringArray& args)
{
    juce::StringArray command{ renderTool.getFullPathName() };
    command.addArray (args);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = "could not start " + renderTool.getFullPathName();
        return run;
    }
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

// Settings as flags; unset ones keep what the processor (or a state file) has.
struct Settings
{
    // Each unset field adds no flag and changes nothing. Aggregate initialisers list the fields in
    // order bottom, warm, bottomOn, warmOn, so { {}, 0.1f, {}, {} } sets only warm.
    std::optional<float> bottom, warm;
    std::optional<bool> bottomOn, warmOn;

    // Amounts become a flag followed by its value; the switches become --x-on or --x-off.
    juce::StringArray args() const
    {
        juce::StringArray a;
        if (bottom)
            a.addArray ({ "--bottom", juce::String (*bottom) });
        if (warm)
            a.addArray ({ "--warm", juce::String (*warm) });
        if (bottomOn)
            a.add (*bottomOn ? "--bottom-on" : "--bottom-off");
        if (warmOn)
            a.add (*warmOn ? "--warm-on" : "--warm-off");
        return a;
    }

    // setValueNotifyingHost takes a normalised value, so amounts go through convertTo0to1 first,
    // while the switches map straight to 1 or 0.
    void applyTo (MurkwellAudioProcessor& p) const
    {
        if (bottom)
            p.bottom->setValueNotifyingHost (p.bottom->convertTo0to1 (*bottom));
        if (warm)
            p.warm->setValueNotifyingHost (p.warm->convertTo0to1 (*warm));
        if (bottomOn)
            p.enableBottom->setValueNotifyingHost (*bottomOn ? 1.0f : 0.0f);
        if (warmOn)
            p.enableWarm->setValueNotifyingHost (*warmOn ? 1.0f : 0.0f);
    }
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String formatName;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// Returns null when no registered format recognises the file; readAudio turns that into a test
// failure.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

Audio readAudio (const juce::File& file)
{
    Audio audio;
    auto reader = readerFor (file);
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }
    // The buffer is sized to the whole file and filled in one read call.
    audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.formatName = reader->getFormatName();
    audio.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

// The format is picked from the file's extension. The old file is deleted first because a
// FileOutputStream on an existing file appends to it. Once the writer exists it owns the stream,
// hence release(); until then the unique_ptr still frees it. The writer finishes the file when it
// is destroyed at the end of the function. The ASSERTs return early from this void function.
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (samples.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

// Mix-like material at about -6 dBFS, so the output stays clear of clipping.
juce::AudioBuffer<float> testMaterial (int channels, double sampleRate, double seconds)
{
    // Channel 0 takes the left signal and every other channel the right one, each halved; a mono
    // file gets only the left.
    const auto signal = makeMusicLikeSignal (sampleRate, seconds, 7);
    juce::AudioBuffer<float> b (channels, static_cast<int> (signal.left.size()));
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i,
                         0.5f * static_cast<float> ((ch == 0 ? signal.left : signal.right)[static_cast<size_t> (i)]));
    return b;
}

// What the processor itself makes of the audio in a file, block by block.
juce::AudioBuffer<float> expectedOutput (const juce::File& input, const Settings& settings, int blockSize,
                                         const juce::MemoryBlock* state = nullptr)
{
    // The state block is loaded before the settings so that explicit flags override it, which is
    // the precedence the RenderState test checks.
    auto audio = readAudio (input);
    MurkwellAudioProcessor p;
    if (state != nullptr)
        p.setStateInformation (state->getData(), static_cast<int> (state->getSize()));
    settings.applyTo (p);

    const int channels = audio.samples.getNumChannels();
    EXPECT_TRUE (p.setBusesLayout (BusLayouts::matching (channels)));
    p.setRateAndBufferSizeDetails (audio.sampleRate, blockSize);
    p.prepareToPlay (audio.sampleRate, blockSize);

    juce::MidiBuffer midi;
    for (int start = 0; start < audio.samples.getNumSamples(); start += blockSize)
    {
        // Each block aliases the file's own samples, so processing happens in place. The last
        // block is shorter when blockSize does not divide the length.
        juce::AudioBuffer<float> block (audio.samples.getArrayOfWritePointers(), channels, start,
                                        juce::jmin (blockSize, audio.samples.getNumSamples() - start));
        p.processBlock (block, midi);
    }
    // After the loop the buffer holds the processed audio, not the input.
    return std::move (audio.samples);
}

// Largest sample difference, or infinity when the shapes differ.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // An infinite result makes every EXPECT_LE or EXPECT_EQ on it fail, so a wrong channel count
    // or length cannot pass as a small difference.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// One step of the output's sample grid: the writer's rounding is all that may differ.
float quantum (const Audio& audio)
{
    // For 16-bit output this is 2^-15 ≈ 3.05e-5, one step on the ±1 scale; float output gives 0,
    // so it must match exactly.
    return audio.isFloat ? 0.0f : std::ldexp (1.0f, 1 - audio.bitsPerSample);
}

// Test names come from each case's name field.
template <typename Case>
std::string nameOf (const testing::TestParamInfo<Case>& c)
{
    return c.param.name;
}

class TempFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile yields an unused path that becomes the folder. deleteRecursively(false)
        // removes the links inside it without following them.
        dir = juce::File::createTempFile ("murkwell-render-test");
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively (false); }

    juce::File dir;
};

// ---------------------------------------------------------------------------------
// Formats: the output has the input's format, rate, channels and depth, and holds
// exactly what the processor makes of the input.

struct FormatCase
{
    const char* name;
    const char* extension;
    int channels;
    int bits;
    double sampleRate;
    int blockSize;
    Settings settings;
};

// Googletest prints a parameter through this, so failures show the case name instead of raw bytes.
void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderFormats : public TempFolder, public testing::WithParamInterface<FormatCase>
{
};

TEST_P (RenderFormats, KeepsTheFormatAndMatchesTheProcessor)
{
    const auto& c = GetParam();
    const auto input = dir.getChildFile (juce::String ("in") + c.extension);
    const auto output = dir.getChildFile (juce::String ("out") + c.extension);
    // The input is written at the case's own depth, so the tool must keep that depth rather than
    // choose one.
    writeAudio (input, testMaterial (c.channels, c.sampleRate, 0.6), c.sampleRate, c.bits);

    auto args = c.settings.args();
    args.addArray ({ input.getFullPathName(), output.getFullPathName(), "--block", juce::String (c.blockSize) });
    const auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The tool's printed report must include the low-band reading.
    EXPECT_TRUE (run.output.contains ("below 150 Hz")) << run.output;

    const auto in = readAudio (input);
    const auto out = readAudio (output);
    EXPECT_EQ (out.formatName, in.formatName);
    EXPECT_EQ (out.sampleRate, c.sampleRate);
    EXPECT_EQ (out.samples.getNumChannels(), c.channels);
    EXPECT_EQ (out.bitsPerSample, c.bits);
    EXPECT_EQ (out.isFloat, in.isFloat);
    EXPECT_EQ (out.samples.getNumSamples(), in.samples.getNumSamples());

    const auto expected = expectedOutput (input, c.settings, c.blockSize);
    // expectedOutput reads back the already quantised input file, so only the output writer's
    // rounding may separate the two, at most one quantum.
    EXPECT_LE (maxDifference (out.samples, expected), quantum (out));
    // The effect did something: the output is not the input.
    EXPECT_GT (maxDifference (out.samples, in.samples), 100.0f * quantum (out) + 1e-4f);
}

// WavFloatDefaults passes no flags, so only the processor's own defaults apply. Block sizes 100,
// 4096 and 33 push the tool off its default block size.
const FormatCase formatCases[] = {
    { "Wav16Mono", ".wav", 1, 16, 44100.0, 512, { 0.6f, 0.4f, true, true } },
    { "Wav24Stereo", ".wav", 2, 24, 48000.0, 100, { 1.0f, {}, {}, {} } },
    { "WavFloatStereo", ".wav", 2, 32, 96000.0, 512, { 0.3f, 1.0f, false, true } },
    { "WavFloatDefaults", ".wav", 2, 32, 48000.0, 512, {} },
    { "Aiff16Stereo", ".aiff", 2, 16, 44100.0, 512, { 0.8f, 0.2f, true, true } },
    { "Aiff24Mono", ".aif", 1, 24, 48000.0, 4096, { 0.5f, {}, {}, {} } },
    { "Flac16Stereo", ".flac", 2, 16, 48000.0, 512, { 0.6f, 0.4f, true, true } },
    { "Flac24Mono", ".flac", 1, 24, 44100.0, 33, { 0.9f, 0.9f, true, false } },
};

INSTANTIATE_TEST_SUITE_P (RenderTool, RenderFormats, testing::ValuesIn (formatCases), nameOf<FormatCase>);

// ---------------------------------------------------------------------------------
// Saved settings: --save-state writes the plug-in's own block, --state reads it
// (from the tool or from a host), and explicit flags win over it.

class RenderState : public TempFolder
{
};

TEST_F (RenderState, SavedStateRoundTripsAndFlagsOverrideIt)
{
    const auto input = dir.getChildFile ("in.wav");
    writeAudio (input, testMaterial (2, 48000.0, 0.5), 48000.0, 32);
    const auto stateFile = dir.getChildFile ("settings.murkwell");
    // Bottom 0.25 and warm 0.75, with bottom switched off and warm on; bottom off checks that a
    // switch state also survives the file.
    const Settings chosen{ 0.25f, 0.75f, false, true };

    auto args = chosen.args();
    // Rendering and saving happen in the same run.
    args.addArray ({ input.getFullPathName(), dir.getChildFile ("first.wav").getFullPathName(), "--save-state",
                     stateFile.getFullPathName() });
    auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The file is the processor's state block: a fresh processor takes it as is.
    juce::MemoryBlock saved;
    ASSERT_TRUE (stateFile.loadFileAsData (saved));
    MurkwellAudioProcessor loaded;
    loaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FLOAT_EQ (loaded.bottom->get(), 0.25f);
    EXPECT_FLOAT_EQ (loaded.warm->get(), 0.75f);
    EXPECT_FALSE (loaded.enableBottom->get());
    EXPECT_TRUE (loaded.enableWarm->get());

    // The same settings from the file alone give the same audio.
    run = runTool ({ "--state", stateFile.getFullPathName(), input.getFullPathName(),
                     dir.getChildFile ("second.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Identical settings through the same processor must give bit-identical files, hence the
    // comparison against exactly zero.
    EXPECT_EQ (maxDifference (readAudio (dir.getChildFile ("first.wav")).samples,
                              readAudio (dir.getChildFile ("second.wav")).samples),
               0.0f);

    // A block a host saved, with a flag given after it: the flag wins.
    MurkwellAudioProcessor host;
    // The host block is made by a processor directly, not by the tool.
    Settings{ 0.9f, 0.5f, true, true }.applyTo (host);
    juce::MemoryBlock hostBlock;
    host.getStateInformation (hostBlock);
    const auto hostState = dir.getChildFile ("host.state");
    ASSERT_TRUE (hostState.replaceWithData (hostBlock.getData(), hostBlock.getSize()));

    const Settings overrides{ {}, 0.1f, {}, {} };
    args = { "--state", hostState.getFullPathName() };
    args.addArray (overrides.args());
    args.addArray ({ input.getFullPathName(), dir.getChildFile ("third.wav").getFullPathName() });
    run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The tool's result must equal the host block with warm overridden to 0.1. 512 is used because
    // no --block flag was given.
    EXPECT_EQ (maxDifference (readAudio (dir.getChildFile ("third.wav")).samples,
                              expectedOutput (input, overrides, 512, &hostBlock)),
               0.0f);

    // Settings only, no audio.
    const auto only = dir.getChildFile ("only.state");
    // There are no input or output paths, only flags and --save-state.
    run = runTool ({ "--bottom", "0.4", "--warm-on", "--save-state", only.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::MemoryBlock onlyBlock;
    ASSERT_TRUE (only.loadFileAsData (onlyBlock));
    MurkwellAudioProcessor fromOnly;
    fromOnly.setStateInformation (onlyBlock.getData(), static_cast<int> (onlyBlock.getSize()));
    EXPECT_FLOAT_EQ (fromOnly.bottom->get(), 0.4f);
    EXPECT_TRUE (fromOnly.enableWarm->get());
}

// ---------------------------------------------------------------------------------
// Bad input: a message naming the problem, a non-zero exit, and the folder exactly
// as it was (no output, no temporary left behind, an existing output untouched).
// {dir} is the test folder, {in} a good stereo WAV file in it.

struct BadCase
{
    // Arguments may hold {dir} and {in}, which expand replaces with paths in the test folder.
    const char* name;
    std::vector<const char*> args;
    const char* output; // the path that must not appear or change
    const char* message;
};

void PrintTo (const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderRejects : public TempFolder, public testing::WithParamInterface<BadCase>
{
protected:
    // Builds the fixtures: a good stereo in.wav, a three-channel file, text under a .wav name, an
    // empty folder and link.wav as a symbolic link to in.wav. Two state blocks follow.
    void SetUp() override
    {
        TempFolder::SetUp();
        writeAudio (dir.getChildFile ("in.wav"), testMaterial (2, 48000.0, 0.2), 48000.0, 16);
        juce::AudioBuffer<float> three (3, 1000);
        three.clear();
        writeAudio (dir.getChildFile ("three.wav"), three, 48000.0, 16);
        dir.getChildFile ("text.wav").replaceWithText ("not audio at all");
        dir.getChildFile ("folder").createDirectory();
        dir.getChildFile ("in.wav").createSymbolicLink (dir.getChildFile ("link.wav"), true);

        // Blocks the plug-in refuses: one the XML reader alone never finishes, and
        // one nested deep enough to overflow its recursion.
        writeStateBlock (dir.getChildFile ("hang.state"),
                         "<MYPLUGINSETTINGS mwBottom=\"0.9\"><B< Y*T<?\"?> P></MYPLUGINSETTINGS>");
        // 300000 nested elements inside the settings root.
        juce::String deep ("<MYPLUGINSETTINGS mwBottom=\"0.9\">");
        deep << juce::String::repeatedString ("<a>", 300000) << juce::String::repeatedString ("</a>", 300000)
             << "</MYPLUGINSETTINGS>";
        writeStateBlock (dir.getChildFile ("deep.state"), deep);
    }

    // The block holds a four-byte tag, the text's UTF-8 length as an int, the text and a trailing
    // zero byte, so the plug-in's reader gets as far as parsing the XML.
    static void writeStateBlock (const juce::File& file, const juce::String& text)
    {
        juce::MemoryOutputStream block;
        block.write ("VC2!", 4);
        block.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
        block << text;
        block.writeByte (0);
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getDataSize()));
    }

    // Both placeholders become absolute paths in this test's folder.
    juce::String expand (const char* text) const
    {
        return juce::String (text)
            .replace ("{in}", dir.getChildFile ("in.wav").getFullPathName())
            .replace ("{dir}", dir.getFullPathName());
    }

    // Every file under the folder and its bytes.
    std::map<juce::String, juce::MemoryBlock> snapshot() const
    {
        // Folders map to empty blocks, so a new folder counts as a change. Comparing the maps
        // catches added, removed and altered files alike.
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFilesAndDirectories))
        {
            juce::MemoryBlock bytes;
            if (entry.getFile().existsAsFile())
                entry.getFile().loadFileAsData (bytes);
            files[entry.getFile().getFullPathName()] = bytes;
        }
        return files;
    }

    // The folder is snapshotted before the run and compared after it. The message must appear in
    // stdout or stderr, which runTool reads together.
    void expectRejected()
    {
        juce::StringArray args;
        for (const auto* a : GetParam().args)
            args.add (expand (a));
        const auto before = snapshot();
        const auto run = runTool (args);
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains (GetParam().message)) << run.output;
        EXPECT_TRUE (snapshot() == before) << "the folder changed";
    }
};

// --version and --help answer and exit without touching a file; the manual page
// is made from them.
TEST (RenderTool, TellsItsVersionAndUsage)
{
    // The output must be exactly the tool name and version, apart from surrounding whitespace.
    auto run = runTool ({ "--version" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.output.trim(), juce::String ("murkwell-render ") + murkwell::versionString);

    run = runTool ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("Usage:")) << run.output;
    EXPECT_TRUE (run.output.contains ("--version")) << run.output;
}

TEST_P (RenderRejects, ExplainsAndLeavesTheFilesAlone)
{
    expectRejected();

    // Again with something already at the output path, which must survive.
    const juce::File output (expand (GetParam().output));
    // The second pass runs only when the path is free and its parent is a folder. That skips cases
    // whose output is the input or a folder, or sits under a missing parent or a file.
    if (! output.exists() && output.getParentDirectory().isDirectory())
    {
        ASSERT_TRUE (output.replaceWithText ("keep me"));
        expectRejected();
    }
}

// OutputIsInputByAnotherPath reaches in.wav through folder/.. and OutputLinksToInput through the
// symbolic link, so a plain comparison of path strings would not catch either.
const BadCase badCases[] = {
    { "MissingInput", { "{dir}/none.wav", "{dir}/out.wav" }, "{dir}/out.wav", "cannot find the input file" },
    { "FolderAsInput", { "{dir}/folder", "{dir}/out.wav" }, "{dir}/out.wav", "is a folder, not an audio file" },
    { "NotAudio", { "{dir}/text.wav", "{dir}/out.wav" }, "{dir}/out.wav", "is not a WAV, AIFF or FLAC file" },
    { "ThreeChannels", { "{dir}/three.wav", "{dir}/out.wav" }, "{dir}/out.wav", "has 3 channels" },
    { "BottomAboveOne",
      { "{in}", "{dir}/out.wav", "--bottom", "1.5" },
      "{dir}/out.wav",
      "--bottom must be a number from 0 to 1" },
    { "WarmBelowZero",
      { "{in}", "{dir}/out.wav", "--warm", "-0.1" },
      "{dir}/out.wav",
      "--warm must be a number from 0 to 1" },
    { "AmountNotANumber",
      { "{in}", "{dir}/out.wav", "--bottom", "lots" },
      "{dir}/out.wav",
      "--bottom must be a number from 0 to 1" },
    { "OutputIsInput", { "{in}", "{in}" }, "{in}", "would overwrite the input" },
    { "OutputIsInputByAnotherPath", { "{in}", "{dir}/folder/../in.wav" }, "{in}", "would overwrite the input" },
    { "OutputLinksToInput", { "{in}", "{dir}/link.wav" }, "{in}", "would overwrite the input" },
    { "OutputFolderMissing", { "{in}", "{dir}/nowhere/out.wav" }, "{dir}/nowhere/out.wav", "does not exist" },
    { "OutputFolderIsAFile", { "{in}", "{dir}/text.wav/out.wav" }, "{dir}/text.wav/out.wav", "is not a folder" },
    { "OutputIsAFolder", { "{in}", "{dir}/folder" }, "{dir}/folder", "is a folder" },
    { "OutputInAnotherFormat", { "{in}", "{dir}/out.flac" }, "{dir}/out.flac", "give it a .wav name" },
    { "StateFileMissing",
      { "{in}", "{dir}/out.wav", "--state", "{dir}/none.state" },
      "{dir}/out.wav",
      "cannot find the state file" },
    { "StateFileNotOurs",
      { "{in}", "{dir}/out.wav", "--state", "{dir}/text.wav" },
      "{dir}/out.wav",
      "is not a Murkwell state file" },
    { "StateFileTheReaderHangsOn",
      { "{in}", "{dir}/out.wav", "--state", "{dir}/hang.state" },
      "{dir}/out.wav",
      "is not a Murkwell state file" },
    { "StateFileNestedTooDeep",
      { "{in}", "{dir}/out.wav", "--state", "{dir}/deep.state" },
      "{dir}/out.wav",
      "is not a Murkwell state file" },
    { "BlockSizeZero", { "{in}", "{dir}/out.wav", "--block", "0" }, "{dir}/out.wav", "--block must be a whole number" },
    { "UnknownOption", { "{in}", "{dir}/out.wav", "--louder" }, "{dir}/out.wav", "unknown option \"--louder\"" },
    { "PluginMissing",
      { "{in}", "{dir}/out.wav", "--plugin", "{dir}/none.vst3" },
      "{dir}/out.wav",
      "cannot load the plug-in" },
};

INSTANTIATE_TEST_SUITE_P (RenderTool, RenderRejects, testing::ValuesIn (badCases), nameOf<BadCase>);

// ---------------------------------------------------------------------------------
// --plugin: the shipped binary, hosted, sounds exactly like the processor.

#if defined(MURKWELL_VST3_BUNDLE)
struct PluginCase
{
    // The bundle path comes from a build-time definition.
    const char* name;
    const char* bundle;
    int channels;
};

void PrintTo (const PluginCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderWithPlugin : public TempFolder, public testing::WithParamInterface<PluginCase>
{
};

TEST_P (RenderWithPlugin, MatchesTheBuiltInProcessor)
{
    const auto& c = GetParam();
    const auto input = dir.getChildFile ("in.wav");
    writeAudio (input, testMaterial (c.channels, 48000.0, 0.5), 48000.0, 32);
    const Settings settings{ 0.7f, 0.3f, true, true };

    auto args = settings.args();
    args.addArray (
        { input.getFullPathName(), dir.getChildFile ("hosted.wav").getFullPathName(), "--plugin", c.bundle });
    const auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The tool's output must name the plug-in it loaded by its full path.
    EXPECT_TRUE (run.output.contains (juce::File (c.bundle).getFullPathName())) << run.output;

    const auto hosted = readAudio (dir.getChildFile ("hosted.wav"));
    EXPECT_EQ (hosted.samples.getNumChannels(), c.channels);
    // The hosted plug-in must match the built-in processor exactly, not merely within a quantum,
    // since the output is 32-bit float.
    EXPECT_EQ (maxDifference (hosted.samples, expectedOutput (input, settings, 512)), 0.0f);
}

// The LV2 case uses its own bundle definition but is compiled only when the VST3 one is defined.
const PluginCase pluginCases[] = {
    { "Vst3Stereo", MURKWELL_VST3_BUNDLE, 2 },
    { "Vst3Mono", MURKWELL_VST3_BUNDLE, 1 },
    { "Lv2Stereo", MURKWELL_LV2_BUNDLE, 2 },
};

INSTANTIATE_TEST_SUITE_P (RenderTool, RenderWithPlugin, testing::ValuesIn (pluginCases), nameOf<PluginCase>);
#endif
} // namespace
