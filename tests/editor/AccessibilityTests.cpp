/*
 * Drives the real editor as a screen reader and keyboard user reach it: each test puts the window
 * on the desktop so JUCE creates accessibility handlers and a peer, then reads roles, titles and
 * values through those handlers, invokes their actions, or sends key presses through the peer.
 * HostView wraps every processor parameter in a ParameterSpy so a test can count gesture begins,
 * ends and host writes per parameter and confirm the others stay untouched. After changing a
 * parameter the tests call timerCallback before reading a control. Teardown destroys the editor
 * before the processor and then pumps the message loop briefly.
 */
#include "EditorTestSupport.h"

#include <map>

using namespace murkwell::test;

// The window as a screen reader and a keyboard reach it: JUCE's accessibility
// handlers of the real editor's components, and keys delivered through its window.
namespace
{
// Everything the host sees of the four parameters.
struct HostView
{
    // A fresh spy per parameter, so all counts start at zero when the view is made; tests build
    // one just before the action they watch.
    explicit HostView (MurkwellAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
            spies.emplace (parameter, std::make_unique<ParameterSpy> (*parameter));
    }

    // std::map::at throws for a pointer that is not one of the processor's parameters.
    const ParameterSpy& of (juce::AudioProcessorParameter* parameter) const { return *spies.at (parameter); }

    // Sums begins, ends and writes over every parameter except the given one; nullptr matches none
    // of them, so it counts every parameter.
    int gesturesOnOthers (juce::AudioProcessorParameter* except) const
    {
        int count = 0;
        for (const auto& [parameter, spy] : spies)
            if (parameter != except)
                count += spy->begins + spy->ends + static_cast<int> (spy->writes.size());
        return count;
    }

    std::map<juce::AudioProcessorParameter*, std::unique_ptr<ParameterSpy>> spies;
};

class AccessibilityTest : public testing::Test
{
protected:
    // The window must be showing before the handlers, focus and peer the tests use are there; the
    // final timerCallback runs once more, as the tests do after each change.
    void SetUp() override
    {
        // Accessibility handlers and keyboard focus exist only for a window on the desktop.
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); }, 2000));
        editor->timerCallback();
    }

    // Resetting here lets pending messages be pumped after the editor is gone but while the
    // processor member still exists.
    void TearDown() override
    {
        editor.reset();
        pumpFor (20);
    }

    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // reference.
    juce::AccessibilityHandler& handlerOf (juce::Component& component)
    {
        auto* handler = component.getAccessibilityHandler();
        EXPECT_NE (handler, nullptr) << component.getName();
        return *handler;
    }

    // The controls in the window's walking order; the update badge is left out because it joins,
    // last, only while it shows.
    std::vector<juce::Component*> windowOrder()
    {
        return { editor->enableBottomButton.get(), editor->bottomSlider.get(), editor->enableWarmButton.get(),
                 editor->warmSlider.get(), &editor->logoButton };
    }

    // Each of the four controls maps to its parameter; anything else, such as the logo or badge,
    // gives nullptr.
    juce::AudioProcessorParameter* parameterOf (juce::Component* control)
    {
        if (control == editor->enableBottomButton.get())
            return processor.enableBottom;
        if (control == editor->enableWarmButton.get())
            return processor.enableWarm;
        if (control == editor->bottomSlider.get())
            return processor.bottom;
        if (control == editor->warmSlider.get())
            return processor.warm;
        return nullptr;
    }

    // Sets the flag and runs the timer so the badge appears the way it does when an update is
    // pending.
    void showBadge()
    {
        editor->updateAvailable = true;
        editor->timerCallback();
        ASSERT_TRUE (editor->notificationButton.isVisible());
    }

    // Sent through the peer, so the key reaches whichever component holds focus, as a real key
    // press would.
    void press (const juce::KeyPress& key)
    {
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->getPeer()->handleKeyPress (key);
    }

    MurkwellAudioProcessor processor;
    std::unique_ptr<MurkwellAudioProcessorEditor> editor = std::make_unique<MurkwellAudioProcessorEditor> (processor);
};

TEST_F (AccessibilityTest, EveryControlSaysWhatItIsAndReadsItsValueAsTheWindowShowsIt)
{
    using Role = juce::AccessibilityRole;
    struct Row
    {
        juce::Component* control;
        Role role;
        const char* title;
    };
    const Row rows[] = {
        { editor->enableBottomButton.get(), Role::toggleButton, "Bottom on" },
        { editor->bottomSlider.get(), Role::slider, "Bottom" },
        { editor->enableWarmButton.get(), Role::toggleButton, "Warm on" },
        { editor->warmSlider.get(), Role::slider, "Warm" },
        { &editor->logoButton, Role::button, "About Murkwell" },
        { &editor->notificationButton, Role::button, "Update available" },
    };

    // What a screen reader walks: the window's order, the badge only while it shows.
    auto walked = [this]
    {
        std::vector<juce::Component*> components;
        for (auto* child : handlerOf (*editor).getChildren())
            components.push_back (&child->getComponent());
        return components;
    };
    EXPECT_EQ (handlerOf (*editor).getTitle(), "Murkwell");
    // Without the badge the handler's children are exactly the window order; once it shows, it is
    // appended last.
    EXPECT_EQ (walked(), windowOrder());
    showBadge();
    auto withBadge = windowOrder();
    withBadge.push_back (&editor->notificationButton);
    EXPECT_EQ (walked(), withBadge);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        auto& handler = handlerOf (*row.control);
        EXPECT_EQ (handler.getRole(), row.role);
        EXPECT_EQ (handler.getTitle(), juce::String (row.title));
        // The description must be real text of more than 20 characters, not empty or a
        // placeholder.
        EXPECT_GT (handler.getDescription().length(), 20);
        EXPECT_TRUE (handler.getCurrentState().isFocusable());

        auto* parameter = parameterOf (row.control);
        if (parameter == nullptr)
            continue;

        // Each value is written through the host and the timer run so the control picks it up
        // before it is read.
        for (const auto& [value, text] :
             { std::pair{ 0.0f, "0 %" }, std::pair{ 0.5f, "50 %" }, std::pair{ 1.0f, "100 %" } })
        {
            parameter->setValueNotifyingHost (value);
            editor->timerCallback();

            if (row.role == Role::slider)
            {
                ASSERT_NE (handler.getValueInterface(), nullptr);
                EXPECT_EQ (handler.getValueInterface()->getCurrentValueAsString(), juce::String (text));
                // Sliders step by 0.01, one per cent of the range, matching the read-out.
                EXPECT_EQ (handler.getValueInterface()->getRange().getInterval(), 0.01);
            }
            else if (value != 0.5f)
            {
                // Toggles skip 0.5, which is neither state: 1 must read as checked and 0 as
                // unchecked.
                EXPECT_TRUE (handler.getCurrentState().isCheckable());
                EXPECT_EQ (handler.getCurrentState().isChecked(), value == 1.0f) << text;
            }
        }
    }
}

// Each action a screen reader performs is what the host sees from a drag or a click:
// one host-notified write inside one gesture, on that control's parameter alone.
TEST_F (AccessibilityTest, ActionsWriteThroughTheHostInsideOneGesture)
{
    using Action = juce::AccessibilityActionType;
    struct Row
    {
        const char* name;
        std::function<void (MurkwellAudioProcessorEditor&)> act;
        juce::Component* control;
        std::vector<float> writes;
    };
    auto value = [] (juce::Component& c) { return c.getAccessibilityHandler()->getValueInterface(); };
    auto action = [] (juce::Component& c, Action a) { return c.getAccessibilityHandler()->getActions().invoke (a); };

    // Expected writes: 0.42 as set, "75 %" parsed to 0.75, 3.0 clamped to 1.0, and text that does
    // not parse writes nothing and opens no gesture.
    const Row rows[] = {
        { "set Bottom to 0.42",
          [&] (auto& e) { value (*e.bottomSlider)->setValue (0.42); },
          editor->bottomSlider.get(),
          { 0.42f } },
        { "type 75 % into Warm",
          [&] (auto& e) { value (*e.warmSlider)->setValueAsString ("75 %"); },
          editor->warmSlider.get(),
          { 0.75f } },
        { "set Warm past the top",
          [&] (auto& e) { value (*e.warmSlider)->setValue (3.0); },
          editor->warmSlider.get(),
          { 1.0f } },
        { "type words into Bottom",
          [&] (auto& e) { value (*e.bottomSlider)->setValueAsString ("loud"); },
          editor->bottomSlider.get(),
          {} },
        { "toggle Warm on",
          [&] (auto& e) { EXPECT_TRUE (action (*e.enableWarmButton, Action::toggle)); },
          editor->enableWarmButton.get(),
          { 1.0f } },
        { "press Bottom off",
          [&] (auto& e) { EXPECT_TRUE (action (*e.enableBottomButton, Action::press)); },
          editor->enableBottomButton.get(),
          { 0.0f } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto* parameter = parameterOf (row.control);
        HostView host (processor);
        row.act (*editor);
        // Waits up to a second for the gesture to close; for the row with no write this times out
        // and the counts below are expected to be zero.
        pumpUntil ([&] { return host.of (parameter).ends > 0; }, 1000);
        ASSERT_EQ (host.of (parameter).writes.size(), row.writes.size());
        for (size_t i = 0; i < row.writes.size(); ++i)
            EXPECT_NEAR (host.of (parameter).writes[i], row.writes[i], 1e-6);
        // One gesture per action that writes, none otherwise, and every begin closed by an end.
        EXPECT_EQ (host.of (parameter).begins, row.writes.empty() ? 0 : 1);
        EXPECT_EQ (host.of (parameter).ends, host.of (parameter).begins);
        EXPECT_EQ (host.gesturesOnOthers (parameter), 0);
    }

    // The name plate's press opens the about box and tells the host nothing.
    HostView host (processor);
    EXPECT_TRUE (action (editor->logoButton, Action::press));
    EXPECT_TRUE (pumpUntil ([] { return topAlertWindow() != nullptr; }, 1000));
    // nullptr counts every parameter, so the logo's press must reach the host not at all.
    EXPECT_EQ (host.gesturesOnOthers (nullptr), 0);
}

TEST_F (AccessibilityTest, KeysOnAFocusedControlChangeItAsTheMouseWould)
{
    namespace K = juce;
    struct Row
    {
        juce::Component* control;
        float before;
        int key;
        float after;
    };
    auto* bottom = editor->bottomSlider.get();
    auto* warm = editor->warmSlider.get();
    // Arrows step 0.01, page keys 0.1 with clamping (0.95 plus 0.1 gives 1.0), Home and End jump
    // to 0 and 1, space flips a button; an arrow at a limit leaves the value where it is.
    const Row rows[] = {
        { bottom, 0.5f, K::KeyPress::upKey, 0.51f },
        { bottom, 0.5f, K::KeyPress::rightKey, 0.51f },
        { bottom, 0.5f, K::KeyPress::downKey, 0.49f },
        { warm, 0.5f, K::KeyPress::leftKey, 0.49f },
        { warm, 0.5f, K::KeyPress::pageUpKey, 0.6f },
        { warm, 0.95f, K::KeyPress::pageUpKey, 1.0f },
        { bottom, 0.5f, K::KeyPress::pageDownKey, 0.4f },
        { bottom, 0.37f, K::KeyPress::homeKey, 0.0f },
        { warm, 0.37f, K::KeyPress::endKey, 1.0f },
        { warm, 1.0f, K::KeyPress::upKey, 1.0f },
        { bottom, 0.0f, K::KeyPress::downKey, 0.0f },
        { editor->enableWarmButton.get(), 0.0f, K::KeyPress::spaceKey, 1.0f },
        { editor->enableBottomButton.get(), 1.0f, K::KeyPress::spaceKey, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.control->getName() + " from " + juce::String (row.before) + ", key " +
                      juce::String (row.key));
        auto* parameter = parameterOf (row.control);
        // The start value is set through the host and shown before focus moves, so the key acts
        // from a known value.
        parameter->setValueNotifyingHost (row.before);
        editor->timerCallback();
        row.control->grabKeyboardFocus();
        ASSERT_TRUE (row.control->hasKeyboardFocus (false));

        HostView host (processor);
        press (juce::KeyPress (row.key));
        // Even a key that changes nothing must close a gesture, so waiting on its end is asserted.
        ASSERT_TRUE (pumpUntil ([&] { return host.of (parameter).ends > 0; }, 1000));

        EXPECT_NEAR (parameter->getValue(), row.after, 1e-6);
        const auto& seen = host.of (parameter);
        // At a limit the key still opens and closes one gesture but writes nothing.
        EXPECT_EQ (seen.writes.size(), row.before == row.after ? 0u : 1u);
        EXPECT_EQ (seen.begins, 1);
        EXPECT_EQ (seen.ends, 1);
        EXPECT_EQ (host.gesturesOnOthers (parameter), 0);
    }

    // Keys with a modifier stay the host's: nothing moves.
    bottom->grabKeyboardFocus();
    HostView host (processor);
    // With the command modifier the key is left to the host, so no parameter sees a gesture or
    // write.
    press (juce::KeyPress (K::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0));
    pumpFor (20);
    EXPECT_EQ (host.gesturesOnOthers (nullptr), 0);

    // Space on the name plate opens the about box.
    editor->logoButton.grabKeyboardFocus();
    press (juce::KeyPress (K::KeyPress::spaceKey));
    EXPECT_TRUE (pumpUntil ([this] { return editor->aboutDialog != nullptr && topAlertWindow() != nullptr; }, 1000));
}

// Tab and Shift-Tab walk the window's order round and round; the focus mark shows
// only where Tab put the focus, and the window looks as before everywhere else.
TEST_F (AccessibilityTest, TabWalksTheWindowsOrderAndOnlyItShowsTheFocusMark)
{
    // With the badge showing, the Tab order has six stops, the badge last.
    showBadge();
    auto order = windowOrder();
    order.push_back (&editor->notificationButton);

    const auto unfocused = snapshotOf (*editor);
    // Focus starts on the badge, so the first Tab wraps round to the first control.
    order.back()->grabKeyboardFocus();

    for (const bool forwards : { true, false })
    {
        SCOPED_TRACE (forwards ? "Tab" : "Shift-Tab");
        // One step more than there are stops, so the walk wraps round once in each direction.
        for (size_t step = 0; step < order.size() + 1; ++step)
        {
            const size_t n = order.size();
            const auto* before = juce::Component::getCurrentlyFocusedComponent();
            const size_t from = static_cast<size_t> (std::find (order.begin(), order.end(), before) - order.begin());
            // The focused component must be one of the stops, or the index computed from it is
            // meaningless.
            ASSERT_LT (from, n);
            press (juce::KeyPress (
                juce::KeyPress::tabKey,
                forwards ? juce::ModifierKeys() : juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0));
            // With six stops, Shift-Tab from index 0 gives (0 + 5) % 6 = 5, the badge.
            const auto* expected = order[(forwards ? from + 1 : from + n - 1) % n];
            ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected) << "step " << step;

            // The mark: ink just outside the focused control, and nowhere else.
            const auto shot = snapshotOf (*editor);
            if (forwards && expected == editor->bottomSlider.get())
                saveSnapshot (shot, "keyboard-focus"); // for a person to look at
            // The focus mark may only appear within 4 units around the focused control's bounds.
            const auto ring = expected->getBounds().expanded (4);
            int changedInside = 0, changedOutside = 0;
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    if (! samePixel (shot.getPixelAt (x, y), unfocused.getPixelAt (x, y)))
                        ++(ring.contains (x, y) ? changedInside : changedOutside);
            // More than 50 pixels must change inside that ring, and none anywhere else, compared
            // with the snapshot taken before any control had focus.
            EXPECT_GT (changedInside, 50);
            EXPECT_EQ (changedOutside, 0);
        }
    }

    // Focus given any other way (a click, the host, a screen reader) leaves the picture
    // exactly as a mouse user knows it, at every scale.
    editor->bottomSlider->grabKeyboardFocus();
    pumpFor (20);
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // At each scale the window is snapshotted with and without focus on the slider; the two
        // must match in size and in every pixel.
        const auto focused = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        editor->bottomSlider->giveAwayKeyboardFocus();
        const auto plain = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        // Focus is restored so the next scale starts from the same state.
        editor->bottomSlider->grabKeyboardFocus();
        ASSERT_EQ (focused.getBounds(), plain.getBounds());
        int differing = 0;
        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                differing += samePixel (focused.getPixelAt (x, y), plain.getPixelAt (x, y)) ? 0 : 1;
        EXPECT_EQ (differing, 0);
    }
}
} // namespace
