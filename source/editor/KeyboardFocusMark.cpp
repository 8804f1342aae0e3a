/*
 * Marks the control that Tab or Shift-Tab moved the keyboard focus to, for a window that forwards
 * its key presses to handleKey and its paintOverChildren to draw. The desktop focus listener added
 * in the constructor and removed in the destructor clears the mark as soon as the focus lands
 * anywhere else.
 */
#include "KeyboardFocusMark.h"

KeyboardFocusMark::KeyboardFocusMark (juce::Component& w)
    : window (w)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocusMark::~KeyboardFocusMark()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool KeyboardFocusMark::handleKey (const juce::KeyPress& key)
{
    // Shift is set aside so that both Tab and Shift-Tab pass, while Ctrl-Tab or Alt-Tab return
    // false for others to handle.
    const auto modifiers = key.getModifiers().withoutFlags (juce::ModifierKeys::shiftModifier);

    if (! key.isKeyCode (juce::KeyPress::tabKey) || modifiers.isAnyModifierKeyDown())
        return false;

    const bool forwards = ! key.getModifiers().isShiftDown();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && window.isParentOf (focused))
    {
        focused->moveKeyboardFocusToSibling (forwards);
    }
    else if (auto traverser = window.createKeyboardFocusTraverser())
    {
        // Nothing of the window has the focus yet: Tab starts at the first control,
        // Shift-Tab at the last.
        const auto controls = traverser->getAllComponents (&window);

        if (! controls.empty())
            (forwards ? controls.front() : controls.back())->grabKeyboardFocus();
    }

    // Read again, as the grab may not take; only a control inside the window is marked.
    focused = juce::Component::getCurrentlyFocusedComponent();
    mark (window.isParentOf (focused) ? focused : nullptr);
    return true;
}

void KeyboardFocusMark::draw (juce::Graphics& g) const
{
    auto* control = marked.getComponent();

    // False asks about the control itself, not its children.
    if (control == nullptr || ! control->isVisible() || ! control->hasKeyboardFocus (false))
        return;

    g.setColour (juce::Colours::whitesmoke.withAlpha (0.85f));
    // Grown by 2.5 units, the 1.5-wide line lies just outside the control.
    g.drawRoundedRectangle (control->getBounds().toFloat().expanded (2.5f), 4.0f, 1.5f);
}

void KeyboardFocusMark::globalFocusChanged (juce::Component* focused)
{
    // Focus moving by a click or by the host clears the mark.
    if (marked != nullptr && focused != marked.getComponent())
        mark (nullptr);
}

void KeyboardFocusMark::mark (juce::Component* control)
{
    // Repaints only when the marked control changes.
    if (control != marked.getComponent())
    {
        marked = control;
        window.repaint();
    }
}
