#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Space presses a focused button, as Return already does: the key keyboard and
// screen-reader users press on every platform's buttons.
struct SpaceKeyPress : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* button = dynamic_cast<juce::Button*> (origin);

        if (button == nullptr || ! button->isEnabled() || key != juce::KeyPress (juce::KeyPress::spaceKey))
            return false;

        button->triggerClick();
        return true;
    }
};
