// libFuzzer target for restoring saved blocks, through the same reader the plug-in
// and the renderer use: no crash, no hang, no sanitizer report; a block with a
// broken envelope, or one the reader refuses, changes nothing; and whatever the
// input, every parameter ends finite and inside its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PluginProcessor.h"
#include "StateBlock.h"

namespace
{
struct Values
{
    float enableBottom, enableWarm, bottom, warm;

    bool operator== (const Values& other) const { return std::memcmp (this, &other, sizeof (Values)) == 0; }
};

// The 0..1 value a host sees.
float normalised (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getValue();
}

Values valuesOf (const MurkwellAudioProcessor& p)
{
    return { normalised (*p.enableBottom), normalised (*p.enableWarm), p.bottom->get(), p.warm->get() };
}

bool inRange (float value, float low, float high)
{
    return std::isfinite (value) && value >= low && value <= high;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One instance for the whole run, as a host keeps one while loading presets.
    static MurkwellAudioProcessor processor;

    const int length = static_cast<int> (size > 1 << 20 ? 1 << 20 : size);
    const auto before = valuesOf (processor);
    const bool readable = StateBlock::parse (data, length).has_value();
    processor.setStateInformation (data, length);
    const auto after = valuesOf (processor);

    const bool envelopeOk =
        length > 8 && std::memcmp (data, "VC2!", 4) == 0 &&
        static_cast<std::int32_t> (static_cast<std::uint32_t> (data[4]) | static_cast<std::uint32_t> (data[5]) << 8 |
                                   static_cast<std::uint32_t> (data[6]) << 16 |
                                   static_cast<std::uint32_t> (data[7]) << 24) > 0;
    check (envelopeOk || ! readable);
    check (readable || after == before);

    const auto& bottomRange = processor.bottom->range;
    const auto& warmRange = processor.warm->range;
    check (after.enableBottom == 0.0f || after.enableBottom == 1.0f);
    check (after.enableWarm == 0.0f || after.enableWarm == 1.0f);
    check (inRange (after.bottom, bottomRange.start, bottomRange.end));
    check (inRange (after.warm, warmRange.start, warmRange.end));
    check (inRange (normalised (*processor.bottom), 0.0f, 1.0f) && inRange (normalised (*processor.warm), 0.0f, 1.0f));
    return 0;
}
