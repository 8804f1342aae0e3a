/*
 * Lets the slider be moved from the keyboard and by a screen reader. faderKeyTarget turns a key
 * into a target value, and faderValueFromText turns typed text into one. The accessibility value
 * interface reads the value and writes it back through the fader. Every such change goes through
 * moveInOneGesture, which clamps the value to the range and sets it synchronously inside one drag
 * notification, as a mouse drag would.
 */
#include "AccessibleFader.h"

#include "ReadoutText.h"

namespace
{
class FaderValue : public juce::AccessibilityValueInterface
{
public:
    explicit FaderValue (AccessibleFader& f)
        : fader (f)
    {
    }

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return fader.getValue(); }
    // Goes through moveInOneGesture, so a value set by a screen reader is clamped and reported as
    // one gesture.
    void setValue (double newValue) override { fader.moveInOneGesture (newValue); }
    juce::String getCurrentValueAsString() const override { return murkwell::readoutText (fader.getValue()); }

    void setValueAsString (const juce::String& text) override
    {
        // Text with no digits returns nothing and leaves the fader where it is.
        if (const auto value = murkwell::faderValueFromText (text))
            fader.moveInOneGesture (*value);
    }

    AccessibleValueRange getRange() const override
    {
        // The step is smallStep (0.01), so the reader moves the fader one percent at a time.
        return { { fader.getMinimum(), fader.getMaximum() }, AccessibleFader::smallStep };
    }

private:
    AccessibleFader& fader;
};

class FaderAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit FaderAccessibilityHandler (AccessibleFader& fader)
        : AccessibilityHandler (fader, juce::AccessibilityRole::slider, {},
                                Interfaces{ std::make_unique<FaderValue> (fader) })
    {
    }
};
} // namespace

AccessibleFader::AccessibleFader()
{
    setWantsKeyboardFocus (true);
}

void AccessibleFader::moveInOneGesture (double value)
{
    const ScopedDragNotification gesture (*this);
    // Targets from faderKeyTarget and faderValueFromText are not limited, so an arrow step past an
    // end, or a typed "150" (1.5), lands on the nearest limit here.
    setValue (juce::jlimit (getMinimum(), getMaximum(), value), juce::sendNotificationSync);
}

bool AccessibleFader::keyPressed (const juce::KeyPress& key)
{
    if (const auto target = murkwell::faderKeyTarget (key, getValue()))
    {
        moveInOneGesture (*target);
        return true;
    }

    return juce::Slider::keyPressed (key);
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleFader::createAccessibilityHandler()
{
    return std::make_unique<FaderAccessibilityHandler> (*this);
}

namespace murkwell
{
std::optional<double> faderKeyTarget (const juce::KeyPress& key, double value)
{
    // With any modifier held, the key is left to juce::Slider::keyPressed.
    if (key.getModifiers().isAnyModifierKeyDown())
        return std::nullopt;

    // The framework's key codes differ by platform and are not constants.
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return value + AccessibleFader::smallStep;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return value - AccessibleFader::smallStep;
    if (code == juce::KeyPress::pageUpKey)
        return value + AccessibleFader::largeStep;
    if (code == juce::KeyPress::pageDownKey)
        return value - AccessibleFader::largeStep;
    // Home and End give 0 and 1 whatever the range is; moveInOneGesture then clamps them.
    if (code == juce::KeyPress::homeKey)
        return 0.0;
    if (code == juce::KeyPress::endKey)
        return 1.0;

    return std::nullopt;
}

std::optional<double> faderValueFromText (const juce::String& text)
{
    // "12.5%" keeps "12.5" and becomes 0.125; the minus sign is kept too, so "-5" gives -0.05
    // before clamping.
    const auto number = text.retainCharacters ("0123456789.-");

    if (! number.containsAnyOf ("0123456789"))
        return std::nullopt;

    return number.getDoubleValue() / 100.0;
}
} // namespace murkwell
