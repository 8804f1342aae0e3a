#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Murkwell's parameters as a host sees them, in-process or hosted.
namespace murkwell::test
{
inline const char* const parameterNames[] = { "EnableBottom", "EnableWarm", "Bottom", "Warm" };

// Hosts may add parameters of their own (an LV2 host adds a bypass), so ours are
// found by name.
inline juce::AudioProcessorParameter* parameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    ADD_FAILURE() << "no parameter " << name;
    static juce::AudioParameterFloat missing (juce::ParameterID{ "missing", 1 }, "missing", 0.0f, 1.0f, 0.0f);
    return &missing;
}

inline void setAll (juce::AudioProcessor& p, float enableBottom, float enableWarm, float bottom, float warm)
{
    const float values[] = { enableBottom, enableWarm, bottom, warm };
    for (int i = 0; i < 4; ++i)
        parameter (p, parameterNames[i])->setValueNotifyingHost (values[i]);
}
} // namespace murkwell::test
