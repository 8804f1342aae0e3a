/*
 * Tests the plugin editor: its fixed layout, how it follows host automation on each timer tick,
 * how fader and switch gestures write parameters, its painted picture against the embedded images,
 * its read-out text, and its language-dependent about box and lifecycle. Each EditorTest builds a
 * fresh processor and editor. Tests either call timerCallback directly for one deterministic sync
 * or pump the message loop with pumpUntil/pumpFor when the editor acts asynchronously.
 * ParameterSpy objects are attached only after a test's own setup writes, so they count only what
 * the editor itself sends to the host. A global environment, registered before any test runs,
 * routes update checks through a loopback server and records every requested page in
 * launchedPages.
 */
#include "EditorTestSupport.h"
#include "LoopbackUpdateChecks.h"

#include <chrono>
#include <thread>
#include <tuple>

#include "ScriptTypeface.h"

using namespace murkwell::test;

namespace
{
// The registration runs during static initialisation, before main calls RUN_ALL_TESTS, and
// GoogleTest takes ownership of the environment. The pointer is kept only to force that call,
// hence maybe_unused.
[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment (new LoopbackUpdateChecks (
    [] (const juce::URL& url)
    {
        // toString (true) keeps the query parameters, so tests can compare whole URLs in the order
        // they were asked for.
        launchedPages().push_back (url.toString (true));
        // Reporting success without doing anything else means no real browser starts during the
        // run.
        return true;
    }));

// Members are constructed in declaration order, so the processor exists before the editor that
// takes a reference to it.
class EditorTest : public testing::Test
{
protected:
    // Resetting the editor first destroys its dialogs while the processor is still alive. The pump
    // afterwards lets their queued messages run inside this test rather than leak into the next.
    void TearDown() override
    {
        editor.reset();
        // Deliver what dismissed or destroyed dialogs still have to say.
        pumpFor (20);
    }

    MurkwellAudioProcessor processor;
    // Built per test, so no state carries over from one test to another.
    std::unique_ptr<MurkwellAudioProcessorEditor> editor = std::make_unique<MurkwellAudioProcessorEditor> (processor);
};

//==============================================================================
TEST_F (EditorTest, HasFixedSizeNamedChildrenAtTheirBoundsAndStartState)
{
    // 438 by 600 is also the size asserted for the panel picture temp1, so the background fills
    // the window exactly.
    EXPECT_EQ (editor->getWidth(), 438);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());

    // Growing and then restoring the size must leave every child where the table below expects it,
    // proving the layout does not depend on what the host asks for.
    editor->setSize (600, 800); // a host asking for more changes no child
    editor->setSize (438, 600);

    struct Expected
    {
        juce::Component* component;
        const char* name;
        juce::Rectangle<int> bounds;
    };

    // One row per child: the component, its expected name (the badge has an empty one) and its
    // bounds in editor coordinates.
    const Expected table[] = {
        { editor->enableBottomButton.get(), "EnableBottom", { 87, 59, 83, 83 } },
        { editor->enableWarmButton.get(), "EnableWarm", { 268, 59, 83, 83 } },
        { editor->bottomSlider.get(), "Bottom", { 89, 147, 79, 315 } },
        { editor->warmSlider.get(), "Warm", { 270, 147, 79, 315 } },
        { &editor->notificationButton, "", { 408, 6, 24, 24 } },
        { &editor->logoButton, "logo", { 99, 518, 240, 58 } },
    };

    // Exactly six children, so the table covers them all and nothing stray has been added.
    ASSERT_EQ (editor->getNumChildComponents(), 6);

    for (const auto& row : table)
    {
        ASSERT_NE (row.component, nullptr) << row.name;
        EXPECT_EQ (row.component->getParentComponent(), editor.get()) << row.name;
        EXPECT_EQ (row.component->getName(), juce::String (row.name));
        EXPECT_EQ (row.component->getBounds(), row.bounds) << row.name;
    }

    // The logo button is not in this list. Its look-and-feel is not checked here, and the
    // lifecycle test below counts only five non-default ones.
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_BottomSlider*> (&editor->bottomSlider->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_WarmSlider*> (&editor->warmSlider->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_EnableBottomBtn*> (&editor->enableBottomButton->getLookAndFeel()),
               nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_EnableWarmBtn*> (&editor->enableWarmButton->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_NoticationBtn*> (&editor->notificationButton.getLookAndFeel()), nullptr);

    // The badge stays hidden until an update is known. updateAvailable is read with load() because
    // it is atomic.
    EXPECT_FALSE (editor->notificationButton.isVisible());
    EXPECT_TRUE (editor->logoButton.isVisible());
    EXPECT_FALSE (editor->updateAvailable.load());
    EXPECT_EQ (editor->aboutDialog, nullptr);
    EXPECT_EQ (editor->updateDialog, nullptr);

    // Both switches show on until the first tick, although Warm defaults to off.
    EXPECT_TRUE (editor->enableBottomButton->getToggleState());
    // Before any tick the switches show their initial toggle state; the first timerCallback copies
    // the parameters in, turning Warm off.
    EXPECT_TRUE (editor->enableWarmButton->getToggleState());
    editor->timerCallback();
    EXPECT_TRUE (editor->enableBottomButton->getToggleState());
    EXPECT_FALSE (editor->enableWarmButton->getToggleState());
}

TEST_F (EditorTest, TimerFollowsTheHostWithinOneTickWithoutWritingBack)
{
    // A first sync, so only the changes below separate the controls from the parameters.
    editor->timerCallback();

    // Automation from the host, as a host would send it.
    processor.bottom->setValueNotifyingHost (0.7f);
    // These writes come before the spies exist, so they are not counted; only what the editor does
    // afterwards is.
    processor.warm->setValueNotifyingHost (0.25f);
    processor.enableBottom->setValueNotifyingHost (0.0f);
    processor.enableWarm->setValueNotifyingHost (1.0f);

    ParameterSpy bottomSpy (*processor.bottom), warmSpy (*processor.warm);
    ParameterSpy enableBottomSpy (*processor.enableBottom), enableWarmSpy (*processor.enableWarm);

    // One real tick through the message loop.
    ASSERT_TRUE (pumpUntil ([this] { return editor->bottomSlider->getValue() > 0.6; }, 500));
    EXPECT_DOUBLE_EQ (editor->bottomSlider->getValue(), 0.7);
    EXPECT_DOUBLE_EQ (editor->warmSlider->getValue(), 0.25);
    EXPECT_FALSE (editor->enableBottomButton->getToggleState());
    EXPECT_TRUE (editor->enableWarmButton->getToggleState());

    // Following the host must be silent: no value-changed messages and no gestures echoed back for
    // any of the four parameters.
    for (auto* spy : { &bottomSpy, &warmSpy, &enableBottomSpy, &enableWarmSpy })
    {
        EXPECT_TRUE (spy->writes.empty());
        EXPECT_EQ (spy->begins, 0);
        EXPECT_EQ (spy->ends, 0);
    }
}

TEST_F (EditorTest, SliderMouseGesturesWriteThroughTheHost)
{
    struct Case
    {
        juce::Slider* slider;
        juce::AudioParameterFloat* parameter;
    };

    // Syncs the faders to the parameters first, so each drag starts from 0.0 as the trace names
    // say.
    editor->timerCallback();

    for (const auto& c :
         { Case{ editor->bottomSlider.get(), processor.bottom }, Case{ editor->warmSlider.get(), processor.warm } })
    {
        auto& slider = *c.slider;
        // A point well inside the 79 by 315 slider.
        const juce::Point<float> start (40.0f, 200.0f);
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

        {
            SCOPED_TRACE ("drag 150 px up from 0.0");
            ParameterSpy spy (*c.parameter);
            slider.mouseDown (mouseEvent (slider, start, start, left));

            // Ten moves of 15 px up, 150 px in all. The value ends at 0.5, each step lands on a
            // different value, and so each step gives exactly one write.
            for (int step = 1; step <= 10; ++step)
                slider.mouseDrag (
                    mouseEvent (slider, start.translated (0.0f, -15.0f * static_cast<float> (step)), start, left));

            // The gesture begins on mouse-down and stays open during the drag; it ends only on
            // mouse-up.
            EXPECT_EQ (spy.begins, 1);
            EXPECT_EQ (spy.ends, 0);
            slider.mouseUp (mouseEvent (slider, start.translated (0.0f, -150.0f), start, {}));

            EXPECT_NEAR (slider.getValue(), 0.5, 1e-9);
            EXPECT_FLOAT_EQ (c.parameter->get(), 0.5f);
            // Ten steps give ten distinct values, so ten writes; the last one equals the final
            // 0.5.
            EXPECT_EQ (spy.writes.size(), 10u); // one write per distinct value
            ASSERT_FALSE (spy.writes.empty());
            EXPECT_FLOAT_EQ (spy.writes.back(), 0.5f);
            EXPECT_EQ (spy.begins, 1);
            EXPECT_EQ (spy.ends, 1);
        }

        {
            // A press and release with no movement still opens and closes one gesture but writes
            // nothing, because the value stays 0.5.
            SCOPED_TRACE ("click without movement");
            ParameterSpy spy (*c.parameter);
            slider.mouseDown (mouseEvent (slider, start, start, left));
            slider.mouseUp (mouseEvent (slider, start, start, {}));
            EXPECT_NEAR (slider.getValue(), 0.5, 1e-9);
            EXPECT_TRUE (spy.writes.empty());
            EXPECT_EQ (spy.begins, 1);
            EXPECT_EQ (spy.ends, 1);
        }

        {
            SCOPED_TRACE ("double-click returns to 0.0, once");
            ParameterSpy spy (*c.parameter);
            // The first double-click resets to 0.0 with one write. The second finds 0.0 already
            // set and writes nothing, yet any gestures must still be balanced.
            slider.mouseDoubleClick (mouseEvent (slider, start, start, left, 2));
            EXPECT_EQ (slider.getValue(), 0.0);
            EXPECT_EQ (spy.writes, std::vector<float>{ 0.0f });
            slider.mouseDoubleClick (mouseEvent (slider, start, start, left, 2));
            EXPECT_EQ (spy.writes.size(), 1u);
            EXPECT_EQ (spy.begins, spy.ends);
        }

        {
            SCOPED_TRACE ("alt-click returns to 0.0, once");
            // Moves the fader back to 0.5 before the spy is attached, so this write is not
            // counted.
            slider.setValue (0.5, juce::sendNotificationSync);
            ParameterSpy spy (*c.parameter);
            const auto altLeft =
                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
            slider.mouseDown (mouseEvent (slider, start, start, altLeft));
            slider.mouseUp (mouseEvent (slider, start, start, juce::ModifierKeys::altModifier));
            EXPECT_EQ (slider.getValue(), 0.0);
            EXPECT_EQ (spy.writes, std::vector<float>{ 0.0f });
            // At least one gesture is required, but the count is left open; it must only balance
            // with the ends.
            EXPECT_GE (spy.begins, 1);
            EXPECT_EQ (spy.begins, spy.ends);
        }

        {
            SCOPED_TRACE ("one step of the 0.001 grid is a change: written and told to the host");
            ParameterSpy spy (*c.parameter);
            // 0.001 is one step above the current 0.0, the smallest move the grid allows, and it
            // must still reach the host.
            slider.setValue (0.001, juce::sendNotificationSync);
            ASSERT_EQ (spy.writes.size(), 1u);
            EXPECT_FLOAT_EQ (spy.writes.back(), 0.001f);
            EXPECT_FLOAT_EQ (c.parameter->get(), 0.001f);
        }
    }
}

// A fader move is written only when the new value is not approximately equal to the
// parameter's (as floats, within one float epsilon of the larger magnitude). At the
// top of the range one grid step is a hair under 0.001 as floats.
TEST_F (EditorTest, FaderNearTheTopWritesOnlyRealChanges)
{
    // hostValue is where the host leaves the parameter, faderFrom is where the fader is put
    // silently, and faderTo is the move being tested; written says whether it must reach the host.
    struct Case
    {
        const char* name;
        float hostValue;
        double faderFrom, faderTo;
        bool written;
    };
    const Case cases[] = {
        { "1.0 down to 0.999", 1.0f, 1.0, 0.999, true },
        { "0.999 up to 1.0", 0.999f, 0.999, 1.0, true },
        // The host got there first. The parameter's 0.999 (from its float grid) and
        // the fader's are one float step apart, and that is no change.
        { "to 0.999 where the host already put it", 0.999f, 0.5, 0.999, false },
    };

    for (auto* slider : { editor->bottomSlider.get(), editor->warmSlider.get() })
    {
        // Picks the parameter behind the slider under test, so both faders go through the same
        // three cases.
        auto& parameter = *(slider == editor->bottomSlider.get() ? processor.bottom : processor.warm);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " on " + slider->getName().toStdString());
            parameter.setValueNotifyingHost (c.hostValue);
            // Saved to prove that a move judged "no change" leaves the stored value untouched.
            const float before = parameter.get();
            // dontSendNotification positions the fader without a write, so only the faderTo move
            // can produce one.
            slider->setValue (c.faderFrom, juce::dontSendNotification);

            ParameterSpy spy (parameter);
            slider->setValue (c.faderTo, juce::sendNotificationSync);
            EXPECT_EQ (spy.writes.size(), c.written ? 1u : 0u);
            if (c.written)
                EXPECT_NEAR (parameter.get(), c.faderTo, 1e-6);
            else
                EXPECT_EQ (parameter.get(), before);
        }
    }
}

TEST_F (EditorTest, SwitchClicksWriteInsideOneGesture)
{
    // After the first tick Warm shows off, as its default is, so the click below turns it on.
    editor->timerCallback();
    ASSERT_FALSE (editor->enableWarmButton->getToggleState());

    {
        SCOPED_TRACE ("Warm off -> on");
        ParameterSpy spy (*processor.enableWarm);
        editor->enableWarmButton->triggerClick();
        // The click and its write arrive through the message loop, so the test pumps until the spy
        // sees the gesture end.
        ASSERT_TRUE (pumpUntil ([&spy] { return spy.ends > 0; }, 1000));
        EXPECT_TRUE (processor.enableWarm->get());
        EXPECT_EQ (spy.writes, std::vector<float>{ 1.0f });
        EXPECT_EQ (spy.begins, 1);
        EXPECT_EQ (spy.ends, 1);
    }

    {
        SCOPED_TRACE ("the host switched Bottom off before the click arrived");
        // The host's write is not followed by a tick, so the button is still out of step with the
        // parameter when it is clicked.
        processor.enableBottom->setValueNotifyingHost (0.0f); // the button still shows on
        ParameterSpy spy (*processor.enableBottom);
        editor->enableBottomButton->triggerClick(); // turns it off, as the host already did
        ASSERT_TRUE (pumpUntil ([&spy] { return spy.ends > 0; }, 1000));
        EXPECT_FALSE (processor.enableBottom->get());
        // The click's new state matches what the host already set, so no value is written, though
        // one gesture still opens and closes around it.
        EXPECT_TRUE (spy.writes.empty());
        EXPECT_EQ (spy.begins, 1);
        EXPECT_EQ (spy.ends, 1);
    }
}

//==============================================================================
// The picture painted by the editor, checked against the embedded pictures.
class EditorPaintingTest : public EditorTest
{
protected:
    // Needs more than 100 matching opaque pixels. A mismatch returns -1, and a picture that falls
    // mostly outside clip also fails, so a match cannot pass on a handful of pixels.
    static bool matchesOpaquePixels (const juce::Image& snapshot, const juce::Image& picture, int left, int top,
                                     juce::Rectangle<int> clip)
    {
        return compareOpaquePixels (snapshot, picture, left, top, clip) > 100;
    }

    // The panel, with what the editor should have written into one read-out: the
    // whole text, right-aligned; a text wider than the box (by more than the pixel
    // the framework allows) narrowed to its width.
    static juce::Image expectedReadout (const juce::String& text, juce::Rectangle<float> area)
    {
        // Transparent image of the editor's size, with the panel picture drawn at its origin and
        // the text laid on top, like the editor's own paint.
        juce::Image image (juce::Image::ARGB, 438, 600, true);
        juce::Graphics g (image);
        g.drawImageAt (murkwell::images::get (murkwell::images::temp1), 0, 0);
        // Laid out here rather than with drawText, whose cache of laid-out lines
        // keeps the glyphs of the default typeface it first saw.
        drawWholeReadout (g, g.getCurrentFont().withHeight (20.0f), text, area);
        return image;
    }

    // Where a read-out's text put ink on the panel, within a region.
    static juce::Rectangle<int> inkBounds (const juce::Image& shot, const juce::Image& panel,
                                           juce::Rectangle<int> region)
    {
        // Ink is any pixel more than 0.25 brighter than the bare panel at the same spot, since the
        // read-out text is drawn in whitesmoke.
        juce::RectangleList<int> ink;

        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (shot.getPixelAt (x, y).getBrightness() > panel.getPixelAt (x, y).getBrightness() + 0.25f)
                    ink.add ({ x, y, 1, 1 });

        // Bounding box of all ink pixels; it is empty when the region has none.
        return ink.getBounds();
    }

    static bool regionsEqual (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
    {
        // Requires exact ARGB equality for every pixel in the region and stops at the first
        // difference.
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (! samePixel (a.getPixelAt (x, y), b.getPixelAt (x, y)))
                    return false;

        return true;
    }
};

TEST_F (EditorPaintingTest, BackgroundCapsAndSwitchesLandWhereTheLayoutPutsThem)
{
    const auto panel = murkwell::images::get (murkwell::images::temp1);
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 438, 600));

    // Bottom at its maximum, Warm at the middle; both switches on.
    processor.bottom->setValueNotifyingHost (1.0f);
    processor.warm->setValueNotifyingHost (0.5f);
    processor.enableWarm->setValueNotifyingHost (1.0f);
    // One tick copies the new values into the faders and switches before the snapshot is taken.
    editor->timerCallback();
    auto shot = snapshotOf (*editor);

    // Background wherever no control or read-out draws (the logo area draws nothing).
    juce::RectangleList<int> covered;
    // The hidden badge is left out of covered, so its corner must show bare panel. The extra strip
    // is the read-out area.
    for (auto* child : editor->getChildren())
        if (child->isVisible() && child != &editor->logoButton)
            covered.add (child->getBounds());
    covered.add ({ 80, 478, 300, 30 });

    int backgroundPixels = 0;
    // Samples every third pixel in each direction: 146 columns by 200 rows, 29200 points, of which
    // more than 20000 must be uncovered.
    for (int y = 0; y < 600; y += 3)
        for (int x = 0; x < 438; x += 3)
            if (! covered.containsPoint ({ x, y }))
            {
                ++backgroundPixels;
                // ASSERT stops at the first mismatch and names its coordinates, instead of
                // reporting thousands of failures.
                ASSERT_TRUE (samePixel (shot.getPixelAt (x, y), panel.getPixelAt (x, y))) << x << ", " << y;
            }
    EXPECT_GT (backgroundPixels, 20000);

    // Caps: the top edge at -3 for the maximum and 106 for the middle, clipped to the slider.
    const juce::Rectangle<int> bottomArea (89, 147, 79, 315), warmArea (270, 147, 79, 315);
    // Offsets are relative to the slider top at 147. The maximum puts the cap's top at -3 and the
    // minimum at 215, a span of 218; at 0.5 that gives 215 - 109 = 106. Clipping to the slider
    // ignores the 3 px above it.
    EXPECT_TRUE (matchesOpaquePixels (shot, murkwell::images::get (murkwell::images::temp2), 89, 147 - 3, bottomArea));
    EXPECT_TRUE (matchesOpaquePixels (shot, murkwell::images::get (murkwell::images::temp5), 270, 147 + 106, warmArea));

    // Switches: the on pictures, in full, at the toggles' corners.
    EXPECT_TRUE (
        matchesOpaquePixels (shot, murkwell::images::get (murkwell::images::temp4), 87, 59, { 87, 59, 83, 83 }));
    EXPECT_TRUE (
        matchesOpaquePixels (shot, murkwell::images::get (murkwell::images::temp7), 268, 59, { 268, 59, 83, 83 }));

    // Minimum: the cap starts at 215; both switches off.
    processor.bottom->setValueNotifyingHost (0.0f);
    processor.enableBottom->setValueNotifyingHost (0.0f);
    // Both switches are turned off here as well, so the off pictures temp3 and temp6 must replace
    // the on ones.
    processor.enableWarm->setValueNotifyingHost (0.0f);
    editor->timerCallback();
    shot = snapshotOf (*editor);
    EXPECT_TRUE (
        matchesOpaquePixels (shot, murkwell::images::get (murkwell::images::temp2), 89, 147 + 215, bottomArea));
    EXPECT_TRUE (
        matchesOpaquePixels (shot, murkwell::images::get (murkwell::images::temp3), 87, 59, { 87, 59, 83, 83 }));
    EXPECT_TRUE (
        matchesOpaquePixels (shot, murkwell::images::get (murkwell::images::temp6), 268, 59, { 268, 59, 83, 83 }));
}

// Every value a fader can take, in the default Latin typeface and in the one a
// Japanese desktop gets: the whole text, right edge where it always was, inside the
// panel's glass window.
TEST_F (EditorPaintingTest, ReadoutsShowWholeTruncatedPercentagesInLatinAndJapaneseTypefaces)
{
    struct Case
    {
        float value;
        juce::String text;
    };

    // 0.29 and 0.58 (among others) are stored as floats a hair below the value set.
    std::vector<Case> table{ { 0.123f, "12 %" }, { 0.999f, "99 %" }, { 0.0005f, "0 %" } };
    // Every whole percent from 0 to 100 is set as p/100 in float. Even the values stored a hair
    // low must still read p, not p - 1.
    for (int percent = 0; percent <= 100; ++percent)
        table.push_back ({ static_cast<float> (percent) / 100.0f, juce::String (percent) + " %" });

    // Bottom's text box ends at x 155. Shifting it to 286 for Warm ends it at 336, the right edges
    // checked against the ink below.
    const juce::Rectangle<float> bottomArea (105.0f, 490.0f, 50.0f, 10.0f);
    const juce::Rectangle<int> bottomRegion (60, 478, 110, 32), warmRegion (241, 478, 110, 32);
    const juce::Rectangle<int> bottomGlass (100, 481, 60, 28), warmGlass (281, 481, 60, 28);
    const auto panel = murkwell::images::get (murkwell::images::temp1);

    // The editor is rebuilt per language, because it picks its typeface when constructed.
    for (const char* languages : { "en_US", "ja_JP" })
    {
        ScopedLanguage language (languages);
        editor = std::make_unique<MurkwellAudioProcessorEditor> (processor); // the typeface is chosen here
        // A 1 by 1 scratch image gives a Graphics whose default font at height 20 is the one the
        // read-outs use, so its family shows what the editor chose.
        juce::Image scratch (juce::Image::ARGB, 1, 1, true);                 // a font as the read-outs get theirs
        const auto family = juce::Graphics (scratch).getCurrentFont().withHeight (20.0f).getTypefacePtr()->getName();
        SCOPED_TRACE (juce::String (languages) + ", " + family);

        if (juce::String (languages) == "ja_JP")
        {
            // Under ja_JP, constructing the editor must have switched the process-wide default to
            // the Japanese typeface.
            EXPECT_EQ (family, murkwell::language::typefaceFor (murkwell::language::Script::japanese));
        }

        for (const auto& c : table)
        {
            SCOPED_TRACE (c.text);
            processor.bottom->setValueNotifyingHost (c.value);
            processor.warm->setValueNotifyingHost (c.value);
            editor->timerCallback();
            const auto shot = snapshotOf (*editor);

            // Warm uses the same box moved to x 286, so one expectedReadout builder serves both.
            EXPECT_TRUE (regionsEqual (shot, expectedReadout (c.text, bottomArea), bottomRegion));
            EXPECT_TRUE (regionsEqual (shot, expectedReadout (c.text, bottomArea.withX (286.0f)), warmRegion));
            // and not some neighbouring text
            if (c.text != "50 %")
            {
                // Guards against a comparison that would pass for any text: a different number
                // must not match.
                EXPECT_FALSE (regionsEqual (shot, expectedReadout ("50 %", bottomArea), bottomRegion));
            }

            // The glyphs themselves: inside the glass, ending at the box's right edge,
            // and ending in a whole percent sign, which reaches up to the digits' top
            // (an ellipsis would end in three dots on the baseline).
            for (const auto& [region, glass, right] :
                 { std::tuple{ bottomRegion, bottomGlass, 155 }, std::tuple{ warmRegion, warmGlass, 336 } })
            {
                const auto ink = inkBounds (shot, panel, region);
                ASSERT_FALSE (ink.isEmpty());
                EXPECT_TRUE (glass.contains (ink)) << ink.toString();
                // Within 2 px of the box's right edge, so right alignment holds in both typefaces.
                EXPECT_NEAR (ink.getRight(), right, 2) << ink.toString();

                // Keeps the top third of the ink's last quarter: for ink 40 px wide, it drops the
                // left 30 px. A percent sign puts ink there; dots on the baseline would not.
                const auto lastQuarterTop =
                    ink.withTrimmedLeft (ink.getWidth() * 3 / 4).withHeight (ink.getHeight() / 3);
                EXPECT_FALSE (inkBounds (shot, panel, lastQuarterTop).isEmpty())
                    << "no percent sign at " << ink.toString();
            }
        }

        // Destroyed before ScopedLanguage goes out of scope, so the default typeface is reset only
        // after no editor uses it.
        editor.reset();
    }
}

TEST_F (EditorPaintingTest, MissingBackgroundLeavesTheDarkGreyFill)
{
    // A panel picture that draws nothing, found where the real one would be.
    juce::ImageCache::releaseUnusedImages();
    // Removes unused cached images first, so this blank picture takes the key built from the
    // address of the embedded panel data, cast through pointer_sized_int to int64.
    juce::ImageCache::addImageToCache (
        juce::Image (juce::Image::ARGB, 438, 600, true),
        static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (murkwell::images::temp1.data)));

    editor->timerCallback();
    const auto shot = snapshotOf (*editor);
    // Released again after the snapshot, so later tests load the real panel.
    juce::ImageCache::releaseUnusedImages();

    // Two opposite corners, the centre and a point in the logo area, all expected to be opaque
    // 0x555555 grey.
    for (const auto& point : { juce::Point<int> (0, 0), juce::Point<int> (437, 599), juce::Point<int> (219, 300),
                               juce::Point<int> (200, 540) })
        EXPECT_EQ (shot.getPixelAt (point.x, point.y).getARGB(), 0xff555555u) << point.toString();

    // The read-outs and the controls are still drawn on it.
    int bright = 0;
    // Scans Bottom's read-out box for bright text pixels on the grey.
    for (int y = 485; y < 505; ++y)
        for (int x = 105; x < 156; ++x)
            bright += shot.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (bright, 10);
    EXPECT_TRUE (
        matchesOpaquePixels (shot, murkwell::images::get (murkwell::images::temp4), 87, 59, { 87, 59, 83, 83 }));
}

TEST_F (EditorPaintingTest, NotificationBadgeIsARedDiscWithAWhiteMark)
{
    // The badge is hidden by default, so it is made visible for its own 24 by 24 snapshot.
    auto& badge = editor->notificationButton;
    badge.setVisible (true);
    const auto shot = snapshotOf (badge);
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 24, 24));

    // Inside the disc, clear of its rim and of the exclamation mark, and the red gap
    // that keeps the mark's bar (rows 4 to 13) apart from its dot (rows 17 to 20).
    for (const auto& point :
         { juce::Point<int> (4, 12), juce::Point<int> (19, 12), juce::Point<int> (12, 2), juce::Point<int> (6, 6),
           juce::Point<int> (17, 17), juce::Point<int> (11, 15), juce::Point<int> (12, 16) })
        EXPECT_TRUE (samePixel (shot.getPixelAt (point.x, point.y), juce::Colours::red))
            << point.toString() << ": " << shot.getPixelAt (point.x, point.y).toDisplayString (true);

    // The bar and the dot of the mark.
    for (const auto& point : { juce::Point<int> (11, 5), juce::Point<int> (12, 12), juce::Point<int> (11, 18) })
        EXPECT_TRUE (samePixel (shot.getPixelAt (point.x, point.y), juce::Colours::white))
            << point.toString() << ": " << shot.getPixelAt (point.x, point.y).toDisplayString (true);

    // Outside the disc nothing is drawn.
    EXPECT_EQ (shot.getPixelAt (0, 0).getAlpha(), 0);
}

//==============================================================================
TEST (InterfaceLanguage, TagsAndRules)
{
    using namespace murkwell::language;

    struct LocaleCase
    {
        const char* locale;
        const char* tag;
    };

    // Encoding (after '.') and modifier (after '@') are dropped and '_' becomes '-'; C, C.UTF-8,
    // POSIX and empty give no tag.
    for (const auto& c :
         { LocaleCase{ "ja_JP.UTF-8", "ja-JP" }, LocaleCase{ "ja", "ja" }, LocaleCase{ "de_DE@euro", "de-DE" },
           LocaleCase{ "zh_CN.GB18030", "zh-CN" }, LocaleCase{ "C", "" }, LocaleCase{ "C.UTF-8", "" },
           LocaleCase{ "POSIX", "" }, LocaleCase{ "", "" } })
        EXPECT_EQ (tagFromLocaleName (c.locale), juce::String (c.tag)) << c.locale;

    struct RuleCase
    {
        const char* tag;
        bool japanese;
        bool chinese;
    };

    // isJapanese accepts "ja", "ja-JP" and even "jaXYZ", but not upper-case "JA-JP" or a bare "j".
    // isChinese covers both Hans and Hant tags.
    for (const auto& c :
         { RuleCase{ "ja-JP", true, false }, RuleCase{ "ja", true, false }, RuleCase{ "jaXYZ", true, false },
           RuleCase{ "JA-JP", false, false }, RuleCase{ "j", false, false }, RuleCase{ "zh-Hans-CN", false, true },
           RuleCase{ "zh-Hant-TW", false, true }, RuleCase{ "en-US", false, false }, RuleCase{ "", false, false } })
    {
        EXPECT_EQ (isJapanese (c.tag), c.japanese) << c.tag;
        EXPECT_EQ (isChinese (c.tag), c.chinese) << c.tag;
    }
}

TEST (InterfaceLanguage, FirstEntryOfTheUsersSettingsWins)
{
    struct Saved
    {
        const char* name;
        std::unique_ptr<std::string> value;
    };

    std::vector<Saved> saved;
    // Saves and clears the four variables, so the host environment cannot decide the results. They
    // are restored at the end, which still runs after a failed EXPECT.
    for (auto* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const char* value = std::getenv (name);
        saved.push_back ({ name, value != nullptr ? std::make_unique<std::string> (value) : nullptr });
        ::unsetenv (name);
    }

    using murkwell::language::preferredLanguageTag;
    // With none of the four set, there is no tag.
    EXPECT_EQ (preferredLanguageTag(), juce::String());

    ::setenv ("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ (preferredLanguageTag(), "fr-FR");
    ::setenv ("LC_MESSAGES", "de_DE.UTF-8", 1);
    EXPECT_EQ (preferredLanguageTag(), "de-DE");
    ::setenv ("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ (preferredLanguageTag(), "ja-JP");
    ::setenv ("LANGUAGE", "zh_CN:en_US", 1);
    EXPECT_EQ (preferredLanguageTag(), "zh-CN");
    ::setenv ("LANGUAGE", "", 1); // empty lists do not count
    // An empty LANGUAGE is skipped, so LC_ALL, still set to ja_JP, decides again.
    EXPECT_EQ (preferredLanguageTag(), "ja-JP");

    for (const auto& s : saved)
    {
        if (s.value != nullptr)
            ::setenv (s.name, s.value->c_str(), 1);
        else
            ::unsetenv (s.name);
    }
}

TEST (InterfaceLanguage, DialogTexts)
{
    using murkwell::language::aboutTexts;

    // The flag picks the Japanese texts. The button text is the same padded "  OK  " in both
    // languages.
    const auto english = aboutTexts (false);
    EXPECT_EQ (english.title, "About Murkwell");
    EXPECT_EQ (english.button, "  OK  ");
    EXPECT_EQ (english.body, "Version:1.0.0\n"
                             "\n"
                             "Sound design : Murkwell Audio\n"
                             "UI Design :  Murkwell Audio\n"
                             "Development : Murkwell Audio\n"
                             "Distribute : Murkwell Audio Distribution, Murkwell Japan\n"
                             "\n"
                             "Copyright 2024 Murkwell Audio, Murkwell Audio Distribution, Murkwell Japan. "
                             "All rights reserved.");

    const auto japanese = aboutTexts (true);
    EXPECT_EQ (japanese.title, juce::String (juce::CharPointer_UTF8 (u8"Murkwellについて")));
    EXPECT_EQ (japanese.button, "  OK  ");
    EXPECT_EQ (japanese.body, juce::String (juce::CharPointer_UTF8 (
                                  u8"Version:1.0.0\n"
                                  u8"\n"
                                  u8"サウンドデザイン : Murkwell Audio\n"
                                  u8"UIデザイン : Murkwell Audio\n"
                                  u8"開発 : Murkwell Audio（ムークウェル・オーディオ）\n"
                                  u8"販売 : Murkwell Audio Distribution株式会社、株式会社Murkwell Japan\n"
                                  u8"\n"
                                  u8"Copyright 2024 Murkwell Audio, Murkwell Audio Distribution, Murkwell Japan. "
                                  u8"All rights reserved.")));
}

//==============================================================================
TEST_F (EditorTest, LogoOpensTheAboutBoxInTheUsersLanguage)
{
    struct Case
    {
        const char* languages;
        const char* title;
    };

    // A list starting with ja_JP gets the Japanese title, while zh_CN gets the English one, like
    // en_US.
    for (const auto& c : { Case{ "ja_JP:en_US", u8"Murkwellについて" }, Case{ "zh_CN", "About Murkwell" },
                           Case{ "en_US", "About Murkwell" } })
    {
        SCOPED_TRACE (c.languages);
        ScopedLanguage language (c.languages);

        // triggerClick posts the click, so the test pumps until the dialog exists and is the modal
        // window on top.
        editor->logoButton.triggerClick();
        ASSERT_TRUE (
            pumpUntil ([this] { return editor->aboutDialog != nullptr && topAlertWindow() != nullptr; }, 1000));
        auto& box = *editor->aboutDialog;
        EXPECT_EQ (topAlertWindow(), &box);
        EXPECT_TRUE (box.isShowing());
        EXPECT_EQ (box.getName(), juce::String (juce::CharPointer_UTF8 (c.title)));
        EXPECT_EQ (buttonTextsOf (box), std::vector<juce::String>{ "  OK  " });
        EXPECT_EQ (editor->updateDialog, nullptr);

        int result = -1;
        // The callback must be attached before the key press, so it is in place when the window
        // closes.
        recordResult (box, result);
        // Escape dismisses with result 0, and Return below takes the only button with result 1.
        pressKey (box, juce::KeyPress::escapeKey);
        ASSERT_TRUE (pumpUntil ([&result] { return result != -1; }, 1000));
        EXPECT_EQ (result, 0);
        EXPECT_FALSE (box.isVisible());
    }

    // The badge does what the name plate does; Return takes the only button.
    editor->notificationButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return topAlertWindow() != nullptr; }, 1000));
    auto& box = *editor->aboutDialog;
    EXPECT_EQ (box.getName(), "About Murkwell");

    int result = -1;
    recordResult (box, result);
    pressKey (box, juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpUntil ([&result] { return result != -1; }, 1000));
    EXPECT_EQ (result, 1);
    EXPECT_FALSE (box.isVisible());
    // The closed box is hidden but still owned by aboutDialog until a new one replaces it.
    EXPECT_EQ (editor->aboutDialog.get(), &box); // kept until replaced
}

TEST (EditorLifecycle, OpeningAndClosingLeavesNothingBehind)
{
    MurkwellAudioProcessor processor;
    // Baseline count of desktop windows, so the rounds can check that none are left behind.
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

    for (int round = 0; round < 25; ++round)
    {
        // The editor is owned here, so resetting it closes it as a host would.
        std::unique_ptr<juce::AudioProcessorEditor> opened (processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<MurkwellAudioProcessorEditor*> (opened.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor);

        // SafePointer and WeakReference become null when their targets are deleted, which is how
        // the end of each round sees what was freed.
        std::vector<juce::Component::SafePointer<juce::Component>> children;
        std::vector<juce::WeakReference<juce::LookAndFeel>> lookAndFeels;

        for (auto* child : editor->getChildren())
        {
            children.emplace_back (child);

            // Only non-default look-and-feels are tracked: five of the six children have their
            // own.
            if (&child->getLookAndFeel() != &juce::LookAndFeel::getDefaultLookAndFeel())
                lookAndFeels.emplace_back (&child->getLookAndFeel());
        }

        EXPECT_EQ (children.size(), 6u);
        EXPECT_EQ (lookAndFeels.size(), 5u);

        // Every other round closes the window with the about box still open; its
        // late callback must find nothing to touch.
        if (round % 2 == 1)
        {
            // The about box is its own desktop window, so the count rises by exactly one.
            editor->showAboutDialog();
            children.emplace_back (editor->aboutDialog.get());
            EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore + 1);
        }

        opened.reset();
        // The pump gives deferred deletions and the box's late callback a chance to run before
        // anything is checked.
        pumpFor (5);

        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        // All windows, the about box included, must be gone once the editor is.
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);

        for (auto& child : children)
            EXPECT_EQ (child.getComponent(), nullptr);

        for (auto& lookAndFeel : lookAndFeels)
            EXPECT_EQ (lookAndFeel.get(), nullptr);
    }
}
} // namespace
