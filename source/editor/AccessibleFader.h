#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// A fader that works from the keyboard and through a screen reader as it does with
// the mouse. Every change made without the mouse is one host-notified change inside
// one change gesture, as a drag is; a screen reader hears the value as the read-out
// under the fader shows it ("50 %") and steps it by whole percents.
class AccessibleFader : public juce::Slider
{
public:
    AccessibleFader();

    // Moves to value (limited to the fader's range) inside one change gesture.
    void moveInOneGesture (double value);

    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr double smallStep = 0.01; // 1 %: the arrow keys
    static constexpr double largeStep = 0.1;  // 10 %: Page Up and Page Down
};

namespace murkwell
{
// Where a key without modifiers takes a fader standing at value, or nothing for a key
// the fader leaves to others.
std::optional<double> faderKeyTarget (const juce::KeyPress&, double value);

// A percentage as a screen reader or its user types it ("50 %", "50", "12.5%") as a
// fader value (0.5, 0.125), or nothing for a text without a number.
std::optional<double> faderValueFromText (const juce::String&);
} // namespace murkwell
