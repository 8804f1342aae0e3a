#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The mark around the control that Tab or Shift-Tab moved the keyboard focus to: a
// thin rounded line in the read-outs' whitesmoke, just outside the control. It lasts
// while that control keeps the focus; focus that arrives any other way (a click, the
// host, a screen reader) is not marked, so a mouse user never sees it.
class KeyboardFocusMark : private juce::FocusChangeListener
{
public:
    explicit KeyboardFocusMark (juce::Component& window);
    ~KeyboardFocusMark() override;

    // Takes Tab and Shift-Tab: moves the focus to the window's next or previous
    // control, round and round, and marks it. False for any other key.
    bool handleKey (const juce::KeyPress&);

    void draw (juce::Graphics&) const;

private:
    void globalFocusChanged (juce::Component* focused) override;
    void mark (juce::Component*);

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> marked;
};
