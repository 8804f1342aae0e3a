#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <unistd.h>

#include "BusLayouts.h"
#include "HostedParameters.h"
#include "PluginLoader.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

// The moments a host changes something or hands over something odd: its bypass
// switched during playback, a burst of garbage, a rate the filters cannot run at.
// Through the processor compiled in here, the built VST3 and LV2 binaries loaded by
// JUCE's hosting and, for the bursts, the offline renderer.
namespace
{
constexpr double rate = 48000.0;
constexpr int fadeFrames = 480; // the bypass crossfade: 10 ms

enum class Path
{
    inProcess,
    vst3,
    lv2,
    renderer
};

const char* nameOf (Path path)
{
    switch (path)
    {
        case Path::inProcess:
            return "InProcess";
        case Path::vst3:
            return "Vst3";
        case Path::lv2:
            return "Lv2";
        case Path::renderer:
            return "Renderer";
    }
    return "?";
}

// A processor as a host drives it, Bottom 0.8 and Warm 0.5 with both switches on,
// and the host's bypass: the compiled-in processor gets processBlockBypassed (and a
// host that splits its block where the switch falls), a hosted one its bypass
// parameter, which its wrapper applies from the next block on.
class Host
{
public:
    Host (Path pathToUse, int channels, int blockSize)
        : path (pathToUse)
    {
        if (path == Path::inProcess)
        {
            instance = std::make_unique<MurkwellAudioProcessor>();
        }
        else
        {
            PluginLoader::addHostingFormats (manager);
            auto loaded = PluginLoader::load (
                manager, juce::File (path == Path::vst3 ? MURKWELL_VST3_BUNDLE : MURKWELL_LV2_BUNDLE), rate, blockSize);
            EXPECT_NE (loaded.instance, nullptr) << loaded.error;
            instance = std::move (loaded.instance);
        }
        if (instance == nullptr)
            return;
        EXPECT_TRUE (instance->setBusesLayout (BusLayouts::matching (channels)));
        instance->setRateAndBufferSizeDetails (rate, blockSize);
        instance->prepareToPlay (rate, blockSize);
        murkwell::test::setAll (*instance, 1.0f, 1.0f, 0.8f, 0.5f);
    }

    bool isLoaded() const { return instance != nullptr; }
    bool splitsBlocksAtSwitches() const { return path == Path::inProcess; }

    void process (juce::AudioBuffer<float>& block, bool bypassed)
    {
        if (path == Path::inProcess)
        {
            if (bypassed)
                instance->processBlockBypassed (block, midi);
            else
                instance->processBlock (block, midi);
            return;
        }
        auto* bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        const float wanted = bypassed ? 1.0f : 0.0f;
        if (bypass->getValue() != wanted)
            bypass->setValueNotifyingHost (wanted);
        instance->processBlock (block, midi);
    }

private:
    Path path;
    juce::AudioPluginFormatManager manager;
    std::unique_ptr<juce::AudioProcessor> instance;
    juce::MidiBuffer midi;
};

// The whole input through the host in blocks; bypassedAt says whether the host's
// bypass is on at a frame.
juce::AudioBuffer<float> render (
    Host& host, const juce::AudioBuffer<float>& input, int blockSize,
    const std::function<bool (int)>& bypassedAt = [] (int) { return false; })
{
    juce::AudioBuffer<float> out (input);
    const int frames = out.getNumSamples();
    for (int start = 0; start < frames; start += blockSize)
    {
        const int end = std::min (frames, start + blockSize);
        for (int from = start; from < end;)
        {
            const bool bypassed = bypassedAt (from);
            int to = host.splitsBlocksAtSwitches() ? from + 1 : end;
            while (to < end && bypassedAt (to) == bypassed)
                ++to;
            juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), out.getNumChannels(), from, to - from);
            host.process (piece, bypassed);
            from = to;
        }
    }
    return out;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

float largestJump (const juce::AudioBuffer<float>& a, int from, int to)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = std::max (1, from); i < to; ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - a.getSample (ch, i - 1)));
    return worst;
}

int firstNonFinite (const juce::AudioBuffer<float>& a)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! std::isfinite (a.getSample (ch, i)))
                return i;
    return -1;
}

juce::AudioBuffer<float> musicLike (int channels, double sampleRate, double seconds)
{
    const auto signal = makeMusicLikeSignal (sampleRate, seconds, 3);
    juce::AudioBuffer<float> b (channels, static_cast<int> (signal.left.size()));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.5f * static_cast<float> ((ch == 0 ? signal.left : signal.right)[(size_t) i]));
    return b;
}

//==============================================================================
struct BypassCase
{
    Path path;
    int channels;
    int blockSize;
};

void PrintTo (const BypassCase& c, std::ostream* os)
{
    *os << nameOf (c.path) << (c.channels == 1 ? "Mono" : "Stereo") << "Block" << c.blockSize;
}

class HostBypass : public testing::TestWithParam<BypassCase>
{
};

// Over a 55 Hz sine at -6 dBFS, the host's bypass goes on at 3 s and off at 5 s
// (inside a block for most block sizes here). Near each switch the output may
// move from sample to sample by at most three times as much as the signal itself
// does; once the fade is over the output is the dry input while bypassed, and
// exactly the never-bypassed output afterwards (the core kept running throughout).
TEST_P (HostBypass, FadesBothWaysAndResumesWhereItWouldHaveBeen)
{
    const auto& c = GetParam();
    const int frames = static_cast<int> (6.0 * rate), on = static_cast<int> (3.0 * rate),
              off = static_cast<int> (5.0 * rate);
    juce::AudioBuffer<float> sine (c.channels, frames);
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < frames; ++i)
            sine.setSample (
                ch, i,
                0.5f * std::sin (6.2831853f * 55.0f * static_cast<float> (i) / 48000.0f + static_cast<float> (ch)));

    Host plain (c.path, c.channels, c.blockSize), switched (c.path, c.channels, c.blockSize);
    ASSERT_TRUE (plain.isLoaded() && switched.isLoaded());
    const auto reference = render (plain, sine, c.blockSize);
    const auto out = render (switched, sine, c.blockSize, [=] (int i) { return i >= on && i < off; });

    EXPECT_EQ (firstNonFinite (out), -1);
    const float ownJump =
        std::max (largestJump (sine, 0, frames), largestJump (reference, static_cast<int> (rate), on));
    const int window = static_cast<int> (0.02 * rate);
    for (const int at : { on, off })
    {
        SCOPED_TRACE (testing::Message() << "switch at frame " << at);
        EXPECT_LE (largestJump (out, at - c.blockSize, at + c.blockSize + window), 3.0f * ownJump);
    }

    // A hosted wrapper switches at the first block after the switch.
    const int settledOn = on + c.blockSize + fadeFrames, settledOff = off + c.blockSize + fadeFrames;
    EXPECT_EQ (largestDifference (out, sine, settledOn, off), 0.0f) << "bypassed: the dry input";
    EXPECT_LE (largestDifference (out, reference, settledOff, frames), 1e-9f) << "after: as if never bypassed";
    EXPECT_GT (largestDifference (out, reference, on, off), 0.05f) << "the bypass did nothing";
}

const BypassCase bypassCases[] = {
    { Path::inProcess, 2, 512 }, { Path::inProcess, 1, 1000 }, { Path::inProcess, 2, 64 }, { Path::vst3, 2, 512 },
    { Path::vst3, 1, 480 },      { Path::lv2, 2, 512 },        { Path::lv2, 2, 480 },
};

INSTANTIATE_TEST_SUITE_P (Hosts, HostBypass, testing::ValuesIn (bypassCases),
                          [] (const testing::TestParamInfo<BypassCase>& param)
                          {
                              std::stringstream name;
                              PrintTo (param.param, &name);
                              return name.str();
                          });

//==============================================================================
// 256 frames (5 ms) of something no real signal is, one second in.
struct Burst
{
    const char* name;
    std::function<float (int)> sample;
    bool silenceInside; // what the core makes of it is exact silence
};

const float floatMax = std::numeric_limits<float>::max();
const float inf = std::numeric_limits<float>::infinity();

const Burst bursts[] = {
    { "NotANumber", [] (int) { return std::numeric_limits<float>::quiet_NaN(); }, true },
    { "Infinities", [] (int i) { return i % 2 == 0 ? inf : -inf; }, true },
    { "Denormals", [] (int i) { return i % 2 == 0 ? 1e-40f : -1e-40f; }, true },
    { "PlusMinus1e30", [] (int i) { return i % 2 == 0 ? 1e30f : -1e30f; }, false },
    { "PlusMinusFloatMax", [] (int i) { return i % 2 == 0 ? floatMax : -floatMax; }, false },
    { "Mixed",
      [] (int i)
      {
          const float values[] = { std::numeric_limits<float>::quiet_NaN(), inf, floatMax, -1e30f, 1e-40f, -inf };
          return values[i % 6];
      },
      false },
};

constexpr int burstStart = static_cast<int> (rate), burstFrames = 256;
constexpr double burstSeconds = 11.5; // the burst, then 10 s to recover, then what is compared

juce::AudioBuffer<float> withBurst (const juce::AudioBuffer<float>& signal, const std::function<float (int)>& sample)
{
    juce::AudioBuffer<float> b (signal);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < burstFrames; ++i)
            b.setSample (ch, burstStart + i, sample (i + ch));
    return b;
}

// The offline renderer on 32-bit float files, which carry the burst as it is.
juce::AudioBuffer<float> renderFile (const juce::File& dir, const juce::String& name,
                                     const juce::AudioBuffer<float>& input)
{
    juce::WavAudioFormat wav;
    const auto in = dir.getChildFile (name + "-in.wav"), out = dir.getChildFile (name + "-out.wav");
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (in), rate, 2, 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return {};
        writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
    }
    juce::ChildProcess tool;
    EXPECT_TRUE (tool.start (juce::StringArray{ MURKWELL_RENDER_TOOL, in.getFullPathName(), out.getFullPathName(),
                                                "--bottom", "0.8", "--warm", "0.5", "--bottom-on", "--warm-on" }));
    const auto said = tool.readAllProcessOutput();
    EXPECT_EQ (tool.getExitCode(), 0u) << said;

    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (out), true));
    EXPECT_NE (reader, nullptr);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> result (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&result, 0, result.getNumSamples(), 0, true, true);
    return result;
}

class HostBursts : public testing::TestWithParam<Path>
{
protected:
    void TearDown() override
    {
        if (GetParam() == Path::renderer)
            folder.deleteRecursively();
    }

    juce::AudioBuffer<float> run (const juce::String& name, const juce::AudioBuffer<float>& input)
    {
        if (GetParam() == Path::renderer)
        {
            folder.createDirectory();
            return renderFile (folder, name, input);
        }
        Host host (GetParam(), 2, 512);
        EXPECT_TRUE (host.isLoaded());
        return host.isLoaded() ? render (host, input, 512) : juce::AudioBuffer<float>();
    }

    // The renderer's files, in a folder of this process's own (the rows run in
    // parallel processes).
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("murkwell-bursts-" + juce::String (::getpid()));
};

// Every burst × every way in: the output stays finite; a burst of what the core
// takes as silence sounds exactly like silence in its place; and whatever the
// burst, 10 s after it the output is back on the burst-free render (within 1e-4).
TEST_P (HostBursts, OutputStaysFiniteAndReturnsToTheBurstFreeRender)
{
    const auto signal = musicLike (2, rate, burstSeconds);
    const auto silenced = withBurst (signal, [] (int) { return 0.0f; });
    const auto reference = run ("reference", silenced);
    ASSERT_EQ (reference.getNumSamples(), signal.getNumSamples());
    const int recovered = burstStart + burstFrames + static_cast<int> (10.0 * rate);

    for (const auto& burst : bursts)
    {
        SCOPED_TRACE (burst.name);
        const auto out = run (burst.name, withBurst (signal, burst.sample));
        ASSERT_EQ (out.getNumSamples(), signal.getNumSamples());
        EXPECT_EQ (firstNonFinite (out), -1);
        if (burst.silenceInside)
        {
            EXPECT_EQ (largestDifference (out, reference, 0, out.getNumSamples()), 0.0f);
        }
        EXPECT_LE (largestDifference (out, reference, recovered, out.getNumSamples()), 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, HostBursts, testing::Values (Path::inProcess, Path::vst3, Path::lv2, Path::renderer),
                          [] (const testing::TestParamInfo<Path>& param)
                          { return std::string (nameOf (param.param)); });

//==============================================================================
// The filters need more than 1.6 kHz (the 800 Hz high-pass must stay below
// Nyquist). Below that, and without a usable rate at all, the audio passes as it
// came; above it the effect works. Either way nothing non-finite comes out, even
// with a burst of garbage in the middle.
TEST (HostRates, LowRatesPassThroughAndNothingNonFiniteComesOut)
{
    const struct
    {
        double rate;
        bool processes;
    } cases[] = { { 0.0, false },    { -48000.0, false }, { 1000.0, false }, { 1500.0, false },
                  { 1600.0, false }, { 2000.0, true },    { 8000.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        const double musicRate = c.rate > 0.0 ? c.rate : 8000.0;
        const auto input = musicLike (2, musicRate, 20.0);
        MurkwellAudioProcessor p;
        p.setRateAndBufferSizeDetails (c.rate, 256);
        p.prepareToPlay (c.rate, 256);
        murkwell::test::setAll (p, 1.0f, 1.0f, 0.8f, 0.5f);

        juce::MidiBuffer midi;
        auto out = input;
        for (int start = 0; start < out.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start,
                                            std::min (256, out.getNumSamples() - start));
            p.processBlock (block, midi);
        }
        EXPECT_EQ (firstNonFinite (out), -1);
        if (c.processes)
        {
            EXPECT_GT (largestDifference (out, input, 0, out.getNumSamples()), 0.01f);
        }
        else
        {
            EXPECT_EQ (largestDifference (out, input, 0, out.getNumSamples()), 0.0f);
        }

        juce::AudioBuffer<float> garbage (2, 64);
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 2; ++ch)
                garbage.setSample (ch, i, bursts[5].sample (i + ch));
        p.processBlock (garbage, midi);
        EXPECT_EQ (firstNonFinite (garbage), -1);
    }
}
} // namespace
