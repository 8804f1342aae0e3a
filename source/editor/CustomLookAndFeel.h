#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PictureDrawing.h"

// The moving parts of the panel are pictures: each control gets its own small
// look-and-feel that blits its picture unscaled. Nearest-neighbour sampling keeps
// the pixel edges hard; on high-density screens the pictures' 2x set is drawn
// instead (see images::draw).
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
};

namespace murkwell::detail
{
// Rotary switch: the picture fills the 83 x 83 toggle; hover, press and disabled
// states look the same as a resting switch.
inline void drawSwitch (juce::Graphics& g, const juce::Component& button, bool ticked, const images::EmbeddedImage& on,
                        const images::EmbeddedImage& off)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    images::draw (g, ticked ? on : off, button, {});
}

// Fader cap: placed so that its value line (rows 54-55 of the picture) lands on the
// travel marks of the panel at both ends. The arithmetic stays in float, in this
// order, so the cap sits on exactly the same pixel rows on every build.
inline void drawCap (juce::LookAndFeel_V4& lookAndFeel, juce::Graphics& g, int x, int y, int width, int height,
                     float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                     juce::Slider& slider, const images::EmbeddedImage& cap)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const int radius = lookAndFeel.getSliderThumbRadius (slider);

    if (style != juce::Slider::LinearVertical)
    {
        lookAndFeel.juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos,
                                                                 maxSliderPos, style, slider);
        return;
    }

    // The position comes from the 1x picture's height at every display scale.
    const auto halfHeight = static_cast<float> (images::get (cap).getHeight() / 2);
    const auto r = static_cast<float> (radius);
    const float q = (maxSliderPos - halfHeight - r) / (r + maxSliderPos);
    const float top = q * sliderPos - r;
    images::draw (g, cap, slider, { 0, static_cast<int> (top) });
}
} // namespace murkwell::detail

class CustomLookAndFeel_BottomSlider : public CustomLookAndFeel
{
public:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override
    {
        murkwell::detail::drawCap (*this, g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider,
                                   murkwell::images::temp2);
    }
};

class CustomLookAndFeel_WarmSlider : public CustomLookAndFeel
{
public:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override
    {
        murkwell::detail::drawCap (*this, g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider,
                                   murkwell::images::temp5);
    }
};

class CustomLookAndFeel_EnableBottomBtn : public CustomLookAndFeel
{
public:
    void drawTickBox (juce::Graphics& g, juce::Component& button, float, float, float, float, bool ticked, bool, bool,
                      bool) override
    {
        murkwell::detail::drawSwitch (g, button, ticked, murkwell::images::temp4, murkwell::images::temp3);
    }
};

class CustomLookAndFeel_EnableWarmBtn : public CustomLookAndFeel
{
public:
    void drawTickBox (juce::Graphics& g, juce::Component& button, float, float, float, float, bool ticked, bool, bool,
                      bool) override
    {
        murkwell::detail::drawSwitch (g, button, ticked, murkwell::images::temp7, murkwell::images::temp6);
    }
};

// The update badge: a red disc with a white exclamation mark, the same in every
// button state. The button's own image only makes the framework call this.
class CustomLookAndFeel_NoticationBtn : public CustomLookAndFeel
{
public:
    void drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int, const juce::Colour&, float,
                          juce::ImageButton&) override
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.setColour (juce::Colours::red);
        g.fillEllipse (juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));

        juce::Path mark;
        mark.clear();
        mark.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
        mark.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
        g.setColour (juce::Colours::white);
        g.fillPath (mark);
    }
};

// A square, high-contrast colour scheme for stock sliders and text buttons.
inline void setupSquareLookAndFeelColours (juce::LookAndFeel& laf)
{
    laf.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    laf.setColour (juce::Slider::thumbColourId, juce::Colour (0xfff2f2f2));
    laf.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentWhite);
    laf.setColour (juce::Slider::trackColourId, juce::Colours::black);
    laf.setColour (juce::TextButton::buttonColourId, juce::Colours::white);
    laf.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    laf.setColour (juce::TextButton::buttonOnColourId, laf.findColour (juce::TextButton::textColourOffId));
    laf.setColour (juce::TextButton::textColourOnId, laf.findColour (juce::TextButton::buttonColourId));
}
