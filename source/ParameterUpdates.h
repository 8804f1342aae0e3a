#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace murkwell
{
// Two parameter values count as the same when they differ by no more than the
// smallest normal float, or by no more than one float epsilon relative to the
// larger magnitude. Infinite or NaN values only match exactly.
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Narrows to float without undefined behaviour for values beyond the float range.
inline float toFloatSaturating (double value) noexcept
{
    constexpr double largest = static_cast<double> (std::numeric_limits<float>::max());
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float> (value);
}

inline bool isOn (const juce::AudioParameterBool& parameter) noexcept
{
    return parameter.get();
}

// Sets a switch from outside the audio thread, telling the host, only on a change.
inline void setSwitch (juce::AudioParameterBool& parameter, bool on)
{
    if (on != isOn (parameter))
        parameter.setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// Sets an amount (in its own range) from outside the audio thread, telling the
// host, unless it already holds (about) that value. The value is snapped to the
// parameter's range and grid on the way.
inline void setAmount (juce::AudioParameterFloat& parameter, float value)
{
    if (! approximatelyEqual (parameter.get(), value))
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}
} // namespace murkwell
