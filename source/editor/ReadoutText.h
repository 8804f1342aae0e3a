#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace murkwell
{
// An amount (0..1) as the read-out under its fader: whole percent, truncated, so
// 0.999 reads "99 %". The amount is first taken to whole thousandths, its grid,
// because the stored float is often a hair below the value set (0.29f is
// 0.2899999...), and truncating that would show one percent less than was set.
inline juce::String readoutText (double value)
{
    const double thousandths = std::isfinite (value) ? std::round (juce::jlimit (0.0, 1.0, value) * 1000.0) : 0.0;
    return juce::String (static_cast<int> (thousandths) / 10) + " %";
}
} // namespace murkwell
