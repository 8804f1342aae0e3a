#include "EditorTestSupport.h"
#include "ScriptTypeface.h"

#include <cstdlib>
#include <utility>

using namespace murkwell::test;

// A Japanese or Chinese desktop, with or without a CJK font installed: every text
// the user sees must still be drawn. The suite runs once as the machine is (with a
// CJK font) and once with JUCE limited to a folder of Latin fonts
// (MURKWELL_EXPECT_NO_CJK_FONT=1), as on a desktop that has none.
namespace
{
bool expectNoCjkFont()
{
    const char* value = std::getenv ("MURKWELL_EXPECT_NO_CJK_FONT");
    return value != nullptr && juce::String (value) == "1";
}

// Pixels that differ between two pictures of the same size: what some text added.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    int count = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (! samePixel (a.getPixelAt (x, y), b.getPixelAt (x, y)))
                ++count;
    return count;
}

// Pixels of a dialog's text area (above its buttons, inside its border) that are
// not the dialog's background.
int inkInDialogText (juce::AlertWindow& dialog)
{
    const auto shot = snapshotOf (dialog);
    const auto background = dialog.findColour (juce::AlertWindow::backgroundColourId);
    int top = dialog.getHeight();
    for (auto* child : dialog.getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            top = std::min (top, child->getY());

    int count = 0;
    for (int y = 4; y < top - 4; ++y)
        for (int x = 4; x < dialog.getWidth() - 4; ++x)
            if (! samePixel (shot.getPixelAt (x, y), background))
                ++count;
    return count;
}

// The pixels a button's text adds to the button.
int inkOfButtonText (juce::Button& button)
{
    const auto withText = snapshotOf (button);
    const auto text = button.getButtonText();
    button.setButtonText ({});
    const auto without = snapshotOf (button);
    button.setButtonText (text);
    return differingPixels (withText, without, button.getLocalBounds());
}

void closeModal (juce::AlertWindow& dialog)
{
    int result = -1;
    recordResult (dialog, result);
    pressKey (dialog, juce::KeyPress::escapeKey);
    ASSERT_TRUE (pumpUntil ([&result] { return result != -1; }, 1000));
}
} // namespace

TEST (ScriptTypeface, OnlyAnInstalledFamilyWithTheGlyphsIsChosen)
{
    using namespace murkwell::language;
    const auto installed = juce::Font::findAllTypefaceNames();

    // The test set-up installs a Japanese font; a Chinese one may or may not be there.
    const auto japanese = typefaceFor (Script::japanese);
    if (expectNoCjkFont())
        EXPECT_TRUE (japanese.isEmpty()) << japanese;
    else
        EXPECT_TRUE (installed.contains (japanese)) << japanese;

    const auto chinese = typefaceFor (Script::chinese);
    EXPECT_TRUE (chinese.isEmpty() || (! expectNoCjkFont() && installed.contains (chinese))) << chinese;
}

// Each script's face as fontconfig itself lists those with its glyphs (asked as a
// user would, with fc-list): the machine's, whatever it holds. A Chinese desktop with
// only a Japanese face installed (as the test machine is) gets no face for Chinese,
// not the Japanese one; where JUCE can load a listed face, it gets one of them.
TEST (ScriptTypeface, EachScriptGetsOnlyAFaceListedForItsLanguage)
{
    using murkwell::language::Script;
    const auto installed = juce::Font::findAllTypefaceNames();

    for (const auto& [script, language] :
         { std::pair{ Script::japanese, "ja" }, std::pair{ Script::chinese, "zh-cn" } })
    {
        SCOPED_TRACE (language);
        juce::ChildProcess fcList;
        ASSERT_TRUE (fcList.start (juce::StringArray{ "fc-list", juce::String (":lang=") + language, "family" }));
        juce::StringArray listed;
        for (const auto& line : juce::StringArray::fromLines (fcList.readAllProcessOutput()))
            listed.addTokens (line, ",", {});
        listed.trim();
        listed.removeEmptyStrings();

        bool loadable = false;
        for (const auto& family : listed)
            loadable = loadable || installed.contains (family);

        const auto chosen = murkwell::language::typefaceFor (script);
        if (loadable)
            EXPECT_TRUE (listed.contains (chosen)) << chosen;
        else
            EXPECT_TRUE (chosen.isEmpty()) << chosen;
    }
}

TEST (ScriptTypeface, EveryTextIsDrawnOnJapaneseAndChineseDesktops)
{
    struct Case
    {
        const char* languages;
        const char* aboutTitleWithFont;
    };

    for (const auto& c : { Case{ "ja_JP.UTF-8", u8"Murkwellについて" }, Case{ "zh_CN.UTF-8", "About Murkwell" } })
    {
        SCOPED_TRACE (c.languages);
        ScopedLanguage language (c.languages);
        MurkwellAudioProcessor processor;
        processor.bottom->setValueNotifyingHost (0.47f);
        processor.warm->setValueNotifyingHost (0.82f);
        auto editor = std::make_unique<MurkwellAudioProcessorEditor> (processor);
        editor->timerCallback();

        // Both read-outs: ink on the panel.
        juce::Image panel (juce::Image::ARGB, 438, 600, true);
        {
            juce::Graphics g (panel);
            g.drawImageAt (murkwell::images::get (murkwell::images::temp1), 0, 0);
        }
        const auto shot = snapshotOf (*editor);
        EXPECT_GT (differingPixels (shot, panel, { 60, 478, 110, 32 }), 20);
        EXPECT_GT (differingPixels (shot, panel, { 241, 478, 110, 32 }), 20);

        // Text drawn with the default look-and-feel, as the Standalone's title bar is.
        juce::Image title (juce::Image::ARGB, 200, 40, true);
        {
            juce::Graphics g (title);
            g.setColour (juce::Colours::black);
            g.setFont (g.getCurrentFont().withHeight (20.0f));
            g.drawText ("Murkwell", title.getBounds(), juce::Justification::centred);
        }
        EXPECT_GT (differingPixels (title, juce::Image (juce::Image::ARGB, 200, 40, true), title.getBounds()), 50);

        // The about box, in Japanese only where a typeface can draw it.
        editor->logoButton.triggerClick();
        ASSERT_TRUE (
            pumpUntil ([&editor] { return editor->aboutDialog != nullptr && topAlertWindow() != nullptr; }, 1000));
        const juce::String expectedTitle = expectNoCjkFont()
                                               ? juce::String ("About Murkwell")
                                               : juce::String (juce::CharPointer_UTF8 (c.aboutTitleWithFont));
        EXPECT_EQ (editor->aboutDialog->getName(), expectedTitle);
        EXPECT_GT (inkInDialogText (*editor->aboutDialog), 500);
        closeModal (*editor->aboutDialog);

        // The update prompt: each button's words are drawn, and the two differ.
        // (after the editor's own check has answered, so the flag stays as set here)
        ASSERT_TRUE (pumpUntil ([] { return murkwell::update::checksInFlight() == 0; }, 10000));
        editor->updateAvailable.store (true);
        editor->showAboutDialog();
        ASSERT_TRUE (
            pumpUntil ([&editor] { return editor->updateDialog != nullptr && topAlertWindow() != nullptr; }, 1000));
        auto& prompt = *editor->updateDialog;
        EXPECT_GT (inkInDialogText (prompt), 300);
        const auto texts = buttonTextsOf (prompt);
        ASSERT_EQ (texts.size(), 2u);
        auto* open = buttonWithText (prompt, texts[0]);
        auto* later = buttonWithText (prompt, texts[1]);
        EXPECT_GT (inkOfButtonText (*open), 20);
        EXPECT_GT (inkOfButtonText (*later), 20);
        EXPECT_FALSE (open->getButtonText() == later->getButtonText());

        // "Later" leads on to the about box; close both.
        int result = -1;
        recordResult (prompt, result);
        later->triggerClick();
        ASSERT_TRUE (pumpUntil ([&result] { return result != -1; }, 1000));
        ASSERT_TRUE (pumpUntil ([] { return topAlertWindow() != nullptr; }, 1000));
        closeModal (*topAlertWindow());
        editor.reset();
        pumpFor (20);
    }
}
