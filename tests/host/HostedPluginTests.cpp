/*
 * Loads the built VST3 and LV2 bundles through a juce::AudioPluginFormatManager and checks each
 * one against the in-process MurkwellAudioProcessor. Each test runs once per Format. The
 * HostedPlugin fixture registers the hosting formats in SetUp, and load() opens the current
 * format's bundle at 48 kHz with 512-frame blocks. Tests then compare the name, layouts, parameter
 * IDs and text, saved state and processed audio. settle runs one silent block before values are
 * read, and a separate test points HOME at a temporary folder holding a broken copy of the LV2
 * bundle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "BusLayouts.h"
#include "HostedParameters.h"
#include "PluginLoader.h"
#include "PluginProcessor.h"

// The built VST3 and LV2 binaries, loaded through JUCE's hosting as a host
// application would, must look and sound like the processor compiled in here.
namespace
{
using murkwell::test::parameter;
using murkwell::test::parameterNames;
using murkwell::test::setAll;

struct Format
{
    const char* name;
    const char* bundle;
};

// The bundle paths come from compile-time macros, and each entry becomes one instantiation of
// every HostedPlugin test.
const Format formats[] = { { "VST3", MURKWELL_VST3_BUNDLE }, { "LV2", MURKWELL_LV2_BUNDLE } };

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    // Runs before every test, so each test gets its own manager with the hosting formats already
    // registered.
    void SetUp() override { PluginLoader::addHostingFormats (manager); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value;
        // a null instance still fails the test and prints the loader's error, and callers stop on
        // their own ASSERT_NE.
        auto result = PluginLoader::load (manager, juce::File (GetParam().bundle), 48000.0, 512);
        EXPECT_NE (result.instance, nullptr) << result.error;
        return std::move (result.instance);
    }

    juce::AudioPluginFormatManager manager;
};

// The number a VST3 host sees for a parameter: the string ID's 31-bit hash.
juce::String vst3IdFor (const juce::String& id)
{
    // Unsigned arithmetic wraps on overflow, so long IDs fold without error before the mask clears
    // the top bit. For example, "ab" gives 31 * 97 + 98 = 3105, returned as the text "3105".
    juce::uint32 h = 0;
    for (auto c : id)
        h = 31u * h + static_cast<juce::uint32> (c);
    return juce::String (h & 0x7fffffffu);
}

// LV2 parameter values travel through control ports, so plug-in and host agree
// on them only after a run: process one short block of silence, as a host would.
void settle (juce::AudioProcessor& p)
{
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    p.processBlock (silence, midi);
}

// t counts from the absolute frame start + i, so blocks built with start = block * 512 join
// without a phase jump. Left mixes 55 Hz and 2000 Hz, right mixes 70 Hz and 300 Hz, and both
// channels peak at 0.6.
juce::AudioBuffer<float> testBlock (int start, int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto t = static_cast<float> (start + i) / 48000.0f;
        b.setSample (0, i, 0.5f * std::sin (6.2831853f * 55.0f * t) + 0.1f * std::sin (6.2831853f * 2000.0f * t));
        b.setSample (1, i, 0.4f * std::sin (6.2831853f * 70.0f * t) + 0.2f * std::sin (6.2831853f * 300.0f * t));
    }
    return b;
}
} // namespace

TEST_P (HostedPlugin, ShowsTheNameParametersAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Murkwell");
    EXPECT_FALSE (plugin->acceptsMidi());

    EXPECT_TRUE (plugin->checkBusesLayoutSupported (
        BusLayouts::of (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (
        BusLayouts::of (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (
        BusLayouts::of (juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR())));
    if (juce::String (GetParam().name) == "VST3") // LV2 ports are fixed at stereo
    {
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (
            BusLayouts::of (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    }

    // EnableBottom starts on (1) and the other three parameters start at 0, in normalised units.
    const struct
    {
        const char *id, *name;
        float defaultValue;
    } expected[] = { { "mwEnableBottom", "EnableBottom", 1.0f },
                     { "mwEnableWarm", "EnableWarm", 0.0f },
                     { "mwBottom", "Bottom", 0.0f },
                     { "mwWarm", "Warm", 0.0f } };

    for (int i = 0; i < 4; ++i)
    {
        auto* param = parameter (*plugin, expected[i].name);
        EXPECT_NEAR (param->getDefaultValue(), expected[i].defaultValue, 1e-6f) << expected[i].name;
        EXPECT_NEAR (param->getValue(), expected[i].defaultValue, 1e-6f) << expected[i].name;
        const auto hostId = dynamic_cast<juce::HostedAudioProcessorParameter*> (param)->getParameterID();
        // VST3 exposes the numeric hash of the string ID. For LV2 the ID only has to end in ":"
        // plus the string ID, whatever prefix comes before it.
        if (juce::String (GetParam().name) == "VST3")
            EXPECT_EQ (hostId, vst3IdFor (expected[i].id)) << expected[i].name;
        else
            EXPECT_TRUE (hostId.endsWith (juce::String (":") + expected[i].id)) << hostId;
    }
    if (juce::String (GetParam().name) == "VST3") // an LV2 host formats values itself
    {
        parameter (*plugin, "Bottom")->setValueNotifyingHost (0.5f);
        EXPECT_EQ (parameter (*plugin, "Bottom")->getCurrentValueAsText(), "0.50");
        EXPECT_EQ (parameter (*plugin, "Warm")->getText (0.123f, 100), "0.12");
        EXPECT_EQ (parameter (*plugin, "EnableBottom")->getCurrentValueAsText(), "On");
    }
}

TEST_P (HostedPlugin, StateSavedThroughTheHostRestoresInAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    // The values follow the order of the expected array below: EnableBottom off, EnableWarm on,
    // Bottom 0.25, Warm 0.8. The instance is settled before the save so the LV2 instance holds
    // them.
    setAll (*first, 0.0f, 1.0f, 0.25f, 0.8f);
    settle (*first);
    juce::MemoryBlock state;
    first->getStateInformation (state);

    auto second = load();
    ASSERT_NE (second, nullptr);
    // The second instance learns the values only from the saved blob, and it is settled before
    // they are read back.
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    settle (*second);
    const float expected[] = { 0.0f, 1.0f, 0.25f, 0.8f };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (parameter (*second, parameterNames[i])->getValue(), expected[i], 1e-6f) << parameterNames[i];

    // Two instances stay independent.
    setAll (*second, 1.0f, 0.0f, 0.9f, 0.1f);
    settle (*second);
    // first is never touched after its save, so it must still hold its own values while second
    // changes.
    EXPECT_NEAR (parameter (*first, "Bottom")->getValue(), 0.25f, 1e-6f);
    EXPECT_NEAR (parameter (*first, "EnableWarm")->getValue(), 1.0f, 1e-6f);
}

TEST_P (HostedPlugin, SoundsLikeTheProcessorInProcess)
{
    auto hosted = load();
    ASSERT_NE (hosted, nullptr);
    MurkwellAudioProcessor local;
    // The initializer list needs one common pointer type, hence both casts to
    // juce::AudioProcessor*.
    for (auto* p : { static_cast<juce::AudioProcessor*> (hosted.get()), static_cast<juce::AudioProcessor*> (&local) })
    {
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        setAll (*p, 1.0f, 1.0f, 0.7f, 0.4f);
    }

    juce::MidiBuffer midi;
    float worst = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        // Two separate copies are built, since processBlock overwrites its buffer in place.
        auto a = testBlock (block * 512, 512);
        auto b = testBlock (block * 512, 512);
        hosted->processBlock (a, midi);
        local.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }
    EXPECT_LE (worst, 1e-6f);
    hosted->releaseResources();
}

// The name generator turns each Format into a suffix, giving names such as
// Formats/HostedPlugin.SoundsLikeTheProcessorInProcess/VST3.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::ValuesIn (formats),
                          [] (const testing::TestParamInfo<Format>& param) { return std::string (param.param.name); });

// A copy of the plug-in installed in the home folder (an old release, or a broken
// one) must not stand in for the bundle asked for: LV2 plug-ins go by URI, and the
// copy declares the same one.
TEST (HostedLv2, LoadsTheBundleAskedForWhateverTheHomeFolderHolds)
{
    const juce::File built (MURKWELL_LV2_BUNDLE);
    const juce::TemporaryFile home;
    // The copy sits in HOME/.lv2 under the built bundle's folder name. Its shared libraries are
    // overwritten with text below, so loading the copy instead of the built bundle would fail.
    const auto stale = home.getFile().getChildFile (".lv2").getChildFile (built.getFileName());
    ASSERT_TRUE (stale.createDirectory());
    ASSERT_TRUE (built.copyDirectoryTo (stale));
    for (const auto& library : stale.findChildFiles (juce::File::findFiles, false, "*.so"))
        ASSERT_TRUE (library.replaceWithText ("not a library"));

    // HOME changes for the whole process. The inner scope creates, uses and destroys the manager
    // while HOME points at the temporary folder, and HOME is restored before that folder is
    // deleted.
    const juce::String previousHome (std::getenv ("HOME"));
    ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    {
        juce::AudioPluginFormatManager manager;
        PluginLoader::addHostingFormats (manager);
        auto loaded = PluginLoader::load (manager, built, 48000.0, 512);
        EXPECT_NE (loaded.instance, nullptr) << loaded.error;
    }
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    home.getFile().deleteRecursively();
}
