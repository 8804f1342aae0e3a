#pragma once

#include <juce_core/juce_core.h>

// The dialogs speak Japanese to users whose first preferred language is Japanese
// and English to everyone else. Nothing is stored: the system is asked each time.
namespace murkwell::language
{
// The user's first preferred language as a tag such as "ja-JP", or empty.
juce::String preferredLanguageTag();

// A POSIX locale name ("ja_JP.UTF-8", "de_DE@euro", "C") as a tag ("ja-JP", "de-DE", "").
juce::String tagFromLocaleName (const juce::String& localeName);

// Exact, case-sensitive tests on the tag's first two characters.
bool isJapanese (const juce::String& tag);
bool isChinese (const juce::String& tag);

// Gives the process-wide default look-and-feel a typeface that has the glyphs
// of the user's script; leaves it alone for everyone else, and when no installed
// typeface has them.
void applyDefaultTypeface (const juce::String& tag);

// Whether the dialogs speak Japanese: to Japanese users, as long as an installed
// typeface can draw it (else English, rather than buttons without a readable word).
bool dialogsInJapanese (const juce::String& tag);

struct AboutTexts
{
    juce::String title;
    juce::String body;
    juce::String button;
};

struct UpdatePromptTexts
{
    juce::String title;
    juce::String message;
    juce::String openButton;  // result 1
    juce::String laterButton; // result 2
};

AboutTexts aboutTexts (bool japanese);
UpdatePromptTexts updatePromptTexts (bool japanese);
} // namespace murkwell::language
