#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MurkwellProduct.h"

// What a screen reader says of each control of the window: its name, in the words
// the window shows, and one sentence on what it does to the sound.
namespace murkwell::accessibility
{
struct ControlText
{
    juce::String title;
    juce::String description;
};

inline ControlText bottomSwitch()
{
    return { "Bottom on", "Turns the Bottom weight on or off; off, the lows are rebuilt without it." };
}

inline ControlText bottomFader()
{
    return { "Bottom", "Weight below 150 Hz: raises the low band and the sub band around 56 Hz in the rebuilt bass." };
}

inline ControlText warmSwitch()
{
    return { "Warm on", "Turns the Warm low-mid band on or off; off, the lows are rebuilt without it." };
}

inline ControlText warmFader()
{
    return { "Warm",
             "Low-mid warmth: adds a band around 284 Hz to the rebuilt bass, so it carries on small speakers." };
}

inline ControlText namePlate()
{
    return { juce::String ("About ") + productName, "Opens the about box with the name and version." };
}

inline ControlText updateBadge()
{
    return { "Update available", "A newer version is out: offers to open its web page." };
}

inline void describe (juce::Component& control, const ControlText& text)
{
    control.setTitle (text.title);
    control.setDescription (text.description);
}
} // namespace murkwell::accessibility
