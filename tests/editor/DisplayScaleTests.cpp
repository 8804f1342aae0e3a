#include "EditorTestSupport.h"
#include "ReadoutText.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace murkwell::test;

// The window on screens with more than one physical pixel per unit: the same 438 x
// 600 layout, drawn from the 2x pictures. Every snapshot is also written to the
// build tree (editor-snapshots/) for a person to look at.
namespace
{
namespace images = murkwell::images;

const juce::Rectangle<int> bottomSliderArea (89, 147, 79, 315), warmSliderArea (270, 147, 79, 315);
const juce::Rectangle<int> bottomSwitchArea (87, 59, 83, 83), warmSwitchArea (268, 59, 83, 83);

// The cap's top row inside its slider, as the look-and-feel places it (value 0.5).
constexpr int capTopAtMiddle = 106;

juce::Image snapshotAt (MurkwellAudioProcessorEditor& editor, float scale, const juce::String& name)
{
    auto shot =
        editor.createComponentSnapshot (editor.getLocalBounds(), true, scale).convertedToFormat (juce::Image::ARGB);
    saveSnapshot (shot, name);
    return shot;
}

// The window as a screen at this scale shows it: every unit is `scale` device pixels
// wide and high (a snapshot of a size not a whole number of pixels is stretched a
// little more in one direction).
juce::Image windowAt (MurkwellAudioProcessorEditor& editor, float scale, const juce::String& name)
{
    juce::Image shot (juce::Image::ARGB, juce::roundToInt (438.0f * scale), juce::roundToInt (600.0f * scale), true);
    {
        juce::Graphics g (shot);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }
    saveSnapshot (shot, name);
    return shot;
}

// The panel with every picture drawn in place, as the window drew it before it kept
// resampled copies: at scale 1 the 1x pictures as laid out; above it the 2x
// pictures, smoothly resampled where their pixels do not land on whole device
// pixels. The background, the switches in full, the caps clipped to their sliders,
// the read-outs right-aligned in their boxes.
juce::Image composedInPlace (float scale, double bottom, double warm, bool bottomOn, bool warmOn)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (438.0f * scale), juce::roundToInt (600.0f * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto drawPicture = [&g, scale] (const images::EmbeddedImage& picture, int x, int y)
    {
        if (scale == 1.0f)
        {
            g.drawImageAt (images::get (picture), x, y);
            return;
        }

        const auto big = images::getDoubleDensity (picture);
        const bool wholePixels = scale / 2.0f == std::round (scale / 2.0f);
        g.setImageResamplingQuality (wholePixels ? juce::Graphics::lowResamplingQuality
                                                 : juce::Graphics::highResamplingQuality);
        g.drawImage (big, x, y, big.getWidth() / 2, big.getHeight() / 2, 0, 0, big.getWidth(), big.getHeight());
    };

    g.fillAll (juce::Colours::darkgrey);
    drawPicture (images::temp1, 0, 0);
    drawPicture (bottomOn ? images::temp4 : images::temp3, bottomSwitchArea.getX(), bottomSwitchArea.getY());
    drawPicture (warmOn ? images::temp7 : images::temp6, warmSwitchArea.getX(), warmSwitchArea.getY());

    for (const auto& [value, area, cap] :
         { std::tuple{ bottom, bottomSliderArea, images::temp2 }, std::tuple{ warm, warmSliderArea, images::temp5 } })
    {
        // The track runs from 12 to 303; the cap's top follows it from -3 to 215.
        const float sliderPos = 303.0f - static_cast<float> (value) * 291.0f;
        const float q = (303.0f - 55.0f - 12.0f) / (12.0f + 303.0f);
        const int top = static_cast<int> (q * sliderPos - 12.0f);
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        drawPicture (cap, area.getX(), area.getY() + top);
    }

    for (const auto& [value, x] : { std::pair{ bottom, 105.0f }, std::pair{ warm, 286.0f } })
    {
        // (a text wider than its box, 100 %, narrowed to fit)
        drawWholeReadout (g, g.getCurrentFont().withHeight (20.0f), murkwell::readoutText (value),
                          { x, 490.0f, 50.0f, 10.0f });
    }

    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return count;
}

// The largest difference in any channel of any pixel.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const auto difference : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(),
                                           p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                largest = std::max (largest, std::abs (difference));
        }
    return largest;
}

float luminance (juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}

// Thicknesses, in device pixels, of the dark grooves between a cap's ribs, walking
// down one column: a row belongs to a groove where it is clearly darker than the
// typical (median) row around it. The centre band with the value line is skipped.
std::vector<int> grooveThicknesses (const juce::Image& shot, int column, int firstRow, int lastRow,
                                    juce::Range<int> skipped)
{
    std::vector<float> level;
    for (int y = firstRow; y <= lastRow; ++y)
        level.push_back (luminance (shot.getPixelAt (column, y)));

    std::vector<int> thicknesses;
    int run = 0;
    for (int i = 0; i < static_cast<int> (level.size()); ++i)
    {
        const int from = std::max (0, i - 4), to = std::min (static_cast<int> (level.size()) - 1, i + 4);
        std::vector<float> around (level.begin() + from, level.begin() + to + 1);
        std::nth_element (around.begin(), around.begin() + static_cast<long> (around.size() / 2), around.end());
        const float typical = around[around.size() / 2];
        const bool dark = level[(size_t) i] < 0.8f * typical && ! skipped.contains (firstRow + i);

        if (dark)
            ++run;
        else if (run > 0)
        {
            thicknesses.push_back (run);
            run = 0;
        }
    }
    return thicknesses;
}

class DisplayScaleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.bottom->setValueNotifyingHost (0.5f);
        processor.warm->setValueNotifyingHost (0.5f);
        processor.enableWarm->setValueNotifyingHost (1.0f);
        editor->timerCallback();
    }

    void TearDown() override
    {
        editor.reset();
        pumpFor (20);
    }

    MurkwellAudioProcessor processor;
    std::unique_ptr<MurkwellAudioProcessorEditor> editor = std::make_unique<MurkwellAudioProcessorEditor> (processor);
};

TEST_F (DisplayScaleTest, AtScaleOneTheWindowIsTheOneXPanelPixelForPixel)
{
    struct Case
    {
        float bottom, warm;
        bool bottomOn, warmOn;
    };

    for (const auto& c : { Case{ 0.5f, 0.5f, true, true }, Case{ 1.0f, 0.0f, false, true },
                           Case{ 0.0f, 1.0f, true, false }, Case{ 0.37f, 0.81f, false, false } })
    {
        SCOPED_TRACE (juce::String (c.bottom) + " / " + juce::String (c.warm));
        processor.bottom->setValueNotifyingHost (c.bottom);
        processor.warm->setValueNotifyingHost (c.warm);
        processor.enableBottom->setValueNotifyingHost (c.bottomOn ? 1.0f : 0.0f);
        processor.enableWarm->setValueNotifyingHost (c.warmOn ? 1.0f : 0.0f);
        editor->timerCallback();

        const auto shot = snapshotAt (*editor, 1.0f, "scale-1");
        ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 438, 600));
        EXPECT_EQ (differingPixels (shot, composedInPlace (1.0f, c.bottom, c.warm, c.bottomOn, c.warmOn)), 0);
    }
}

TEST_F (DisplayScaleTest, AtScaleTwoEveryPictureIsTheGeneratorsTwoXPicture)
{
    const auto shot = snapshotAt (*editor, 2.0f, "scale-2");
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 876, 1200));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 438, 600)); // the layout does not change

    struct Placed
    {
        const images::EmbeddedImage& picture;
        juce::Point<int> topLeft;  // in units
        juce::Rectangle<int> clip; // in units
    };

    const Placed placed[] = {
        { images::temp4, bottomSwitchArea.getPosition(), bottomSwitchArea },
        { images::temp7, warmSwitchArea.getPosition(), warmSwitchArea },
        { images::temp2, bottomSliderArea.getPosition().translated (0, capTopAtMiddle), bottomSliderArea },
        { images::temp5, warmSliderArea.getPosition().translated (0, capTopAtMiddle), warmSliderArea },
    };

    for (const auto& p : placed)
    {
        const auto big = images::getDoubleDensity (p.picture);
        const auto small = images::get (p.picture);
        ASSERT_EQ (big.getBounds(), small.getBounds() * 2);
        EXPECT_GT (compareOpaquePixels (shot, big, p.topLeft.x * 2, p.topLeft.y * 2, p.clip * 2), 4000);

        // Drawn at 2x by the generator: many pixels differ from the 1x picture scaled up.
        const auto upscaled = small.rescaled (big.getWidth(), big.getHeight(), juce::Graphics::lowResamplingQuality);
        EXPECT_GT (differingPixels (big, upscaled), big.getWidth() * big.getHeight() / 4);
    }

    // The background wherever nothing is drawn over it.
    const auto panel = images::getDoubleDensity (images::temp1);
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 876, 1200));
    juce::RectangleList<int> covered;
    for (auto* child : editor->getChildren())
        if (child->isVisible() && child != &editor->logoButton)
            covered.add (child->getBounds() * 2);
    covered.add (juce::Rectangle<int> (80, 478, 300, 30) * 2);

    int compared = 0;
    for (int y = 0; y < 1200; y += 2)
        for (int x = 0; x < 876; x += 2)
            if (! covered.containsPoint ({ x, y }))
            {
                ++compared;
                ASSERT_EQ (shot.getPixelAt (x, y).getARGB(), panel.getPixelAt (x, y).getARGB()) << x << ", " << y;
            }
    EXPECT_GT (compared, 80000);
    EXPECT_GT (
        differingPixels (panel, images::get (images::temp1).rescaled (876, 1200, juce::Graphics::lowResamplingQuality)),
        876 * 1200 / 2);
}

TEST_F (DisplayScaleTest, AtOneAndAHalfTheRibsOfBothCapsStayEven)
{
    const auto shot = snapshotAt (*editor, 1.5f, "scale-1.5");
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 657, 900));

    for (const auto& area : { bottomSliderArea, warmSliderArea })
    {
        // Grooves lie between rows 13 and 95 of the picture; its centre band is rows 48 to 61.
        const float capTop = static_cast<float> (area.getY() + capTopAtMiddle);
        const auto device = [] (float units) { return static_cast<int> (std::round (units * 1.5f)); };

        for (const int columnInCap : { 25, 39, 55 })
        {
            const int column = device (static_cast<float> (area.getX() + columnInCap) + 0.5f);
            const auto ribs = grooveThicknesses (shot, column, device (capTop + 11.0f), device (capTop + 97.0f),
                                                 { device (capTop + 46.0f), device (capTop + 63.0f) });
            juce::String listed;
            for (const int rib : ribs)
                listed << rib << " ";
            SCOPED_TRACE (juce::String ("column ") + juce::String (column) + ", grooves " + listed);
            ASSERT_EQ (ribs.size(), 14u); // seven grooves above the value line, seven below

            for (size_t i = 1; i < ribs.size(); ++i)
                EXPECT_LE (std::abs (ribs[i] - ribs[i - 1]), 1) << "grooves " << i - 1 << " and " << i;
        }
    }
}
} // namespace

namespace
{
// Between and beyond the two picture sets the window draws resampled copies of the
// 2x pictures; they must hold what resampling each picture in place gives, wherever
// the caps stand (their corners fall between device pixels in every quarter): not
// the 1x pictures stretched, and smoothed at 300 % too.
TEST_F (DisplayScaleTest, AtOtherScalesEveryPictureIsTheTwoXPictureSmoothlyResampledInPlace)
{
    struct Case
    {
        float bottom, warm;
        bool bottomOn, warmOn;
    };

    for (const float scale : { 1.25f, 1.5f, 1.75f, 3.0f })
    {
        for (const auto& c :
             { Case{ 0.5f, 0.5f, true, true }, Case{ 0.37f, 0.81f, false, true }, Case{ 1.0f, 0.0f, true, false } })
        {
            SCOPED_TRACE (juce::String ("scale ") + juce::String (scale) + ", " + juce::String (c.bottom) + " / " +
                          juce::String (c.warm));
            processor.bottom->setValueNotifyingHost (c.bottom);
            processor.warm->setValueNotifyingHost (c.warm);
            processor.enableBottom->setValueNotifyingHost (c.bottomOn ? 1.0f : 0.0f);
            processor.enableWarm->setValueNotifyingHost (c.warmOn ? 1.0f : 0.0f);
            editor->timerCallback();

            const auto shot = windowAt (*editor, scale, "scale-" + juce::String (scale));
            const auto inPlace = composedInPlace (scale, c.bottom, c.warm, c.bottomOn, c.warmOn);
            ASSERT_EQ (shot.getBounds(), inPlace.getBounds());
            // Exact at 1.25 and 1.5; where a device pixel's width is no exact binary
            // fraction of a 2x pixel (1.75, 3) the resampler rounds a position a 256th
            // of a pixel apart now and then, one level of 255.
            EXPECT_LE (largestDifference (shot, inPlace), 1);
        }
    }
}
} // namespace
