#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EmbeddedImages.h"
#include "InterfaceLanguage.h"
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "UpdateCheck.h"

namespace murkwell::test
{
// Counts what a host would see of a parameter: change gestures and host-notifying
// writes (the value-changed messages).
struct ParameterSpy : juce::AudioProcessorParameter::Listener
{
    explicit ParameterSpy (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~ParameterSpy() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override { writes.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> writes;
    int begins = 0;
    int ends = 0;
};

// Sets the user's language list for the duration of a test.
class ScopedLanguage
{
public:
    explicit ScopedLanguage (const char* languageList)
    {
        if (const char* old = std::getenv ("LANGUAGE"))
            previous = std::make_unique<std::string> (old);

        ::setenv ("LANGUAGE", languageList, 1);
    }

    ~ScopedLanguage()
    {
        if (previous != nullptr)
            ::setenv ("LANGUAGE", previous->c_str(), 1);
        else
            ::unsetenv ("LANGUAGE");

        // The editor may have picked a CJK typeface for the whole process.
        juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ({});
    }

private:
    std::unique_ptr<std::string> previous;
};

// Every browser launch the code asked for, in the order asked.
inline std::vector<juce::String>& launchedPages()
{
    static std::vector<juce::String> pages;
    return pages;
}

inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                    juce::Point<float> downPosition, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, clicks,
                             position != downPosition);
}

inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
        .convertedToFormat (juce::Image::ARGB);
}

// Leaves a snapshot of the window in the build tree (editor-snapshots/), for a person
// to look at.
inline void saveSnapshot (const juce::Image& shot, const juce::String& name)
{
    const juce::File folder (MURKWELL_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile ("editor-" + name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (shot, stream);
}

inline bool samePixel (juce::Colour a, juce::Colour b)
{
    return a.getARGB() == b.getARGB();
}

// What a read-out must show: the whole text, right-aligned in its box, and a text
// wider than the box (by more than the pixel the framework allows) squeezed
// sideways to the box's width, never cut short.
inline void drawWholeReadout (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                              juce::Rectangle<float> area)
{
    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);
    const float width = line.getBoundingBox (0, -1, true).getWidth();
    if (width > area.getWidth() + 1.0f)
        line.stretchRangeOfGlyphs (0, -1, area.getWidth() / width);
    line.justifyGlyphs (0, line.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                        juce::Justification::centredRight);
    g.setColour (juce::Colours::whitesmoke);
    line.draw (g);
}

// Compares a picture's opaque pixels with a snapshot, the picture's top-left at
// (left, top), inside clip; returns how many were compared, or -1 (with a test
// failure naming the pixel) at the first difference.
inline int compareOpaquePixels (const juce::Image& snapshot, const juce::Image& picture, int left, int top,
                                juce::Rectangle<int> clip)
{
    int compared = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto source = picture.getPixelAt (x, y);
            if (source.getAlpha() != 255 || ! clip.contains (left + x, top + y))
                continue;
            if (! samePixel (snapshot.getPixelAt (left + x, top + y), source))
            {
                ADD_FAILURE() << "picture pixel (" << x << ", " << y << ") differs at (" << left + x << ", " << top + y
                              << ")";
                return -1;
            }
            ++compared;
        }
    return compared;
}

// The modal window currently on top, as an AlertWindow, or null.
inline juce::AlertWindow* topAlertWindow()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

inline std::vector<juce::String> buttonTextsOf (juce::Component& window)
{
    std::vector<juce::String> texts;

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.push_back (button->getButtonText());

    return texts;
}

inline juce::Button* buttonWithText (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;

    return nullptr;
}

// Presses a key as the window's peer would deliver it: to the focused component.
inline void pressKey (juce::Component& window, int keyCode)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (juce::KeyPress (keyCode));
    else
        window.keyPressed (juce::KeyPress (keyCode));
}

// Records the result a modal window reports when it closes.
inline void recordResult (juce::Component& window, int& result)
{
    juce::ModalComponentManager::getInstance()->attachCallback (
        &window, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
}
} // namespace murkwell::test
