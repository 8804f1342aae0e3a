/*
 * Finds the user's preferred interface language as a tag: from the platform's own list on macOS
 * and Windows, and from environment variables elsewhere. The tag's first two letters decide
 * whether the language is Japanese or Chinese. For those two, the default sans-serif typeface is
 * switched to one for the script when typefaceFor finds one. Japanese dialog texts are chosen only
 * when a Japanese typeface exists, and the about box and update prompt texts are built in English
 * or Japanese.
 */
#include "InterfaceLanguage.h"

#include "MurkwellProduct.h"
#include "ScriptTypeface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <vector>
#include <windows.h>
#endif

namespace murkwell::language
{
namespace
{
const char* const rightsNotice =
    "Copyright 2024 Murkwell Audio, Murkwell Audio Distribution, Murkwell Japan. All rights reserved.";

bool startsWith (const juce::String& tag, const char* prefix)
{
    // Only the first two characters are compared, so "ja", "ja-JP" and "ja_JP" all match; a tag
    // shorter than two characters never does.
    return tag.length() >= 2 && tag.substring (0, 2) == prefix;
}

#if ! JUCE_MAC && ! defined(_WIN32)
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}
#endif
} // namespace

juce::String tagFromLocaleName (const juce::String& localeName)
{
    // Drop the codeset and the modifier: "ja_JP.UTF-8@x" -> "ja_JP".
    auto name = localeName.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false).trim();

    // "C" and "POSIX" name no language, so "C.UTF-8" gives an empty tag.
    if (name == "C" || name == "POSIX")
        return {};

    // "ja_JP" becomes "ja-JP".
    return name.replaceCharacter ('_', '-');
}

juce::String preferredLanguageTag()
{
#if JUCE_MAC
    juce::String tag;

    if (auto languages = CFLocaleCopyPreferredLanguages())
    {
        if (CFArrayGetCount (languages) > 0)
            tag = juce::String::fromCFString ((CFStringRef) CFArrayGetValueAtIndex (languages, 0));

        // The copied array is owned here and released whether or not it held a language; an empty
        // list leaves the tag empty.
        CFRelease (languages);
    }

    return tag;
#elif defined(_WIN32)
    // The user's display languages in order of preference, as tags ("ja-JP"),
    // NUL-separated; the first is the one asked for.
    ULONG count = 0, size = 0;
    // The first call passes no buffer and only asks for the size in wide characters; a failure or
    // a zero size gives no tag.
    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
        return {};

    std::vector<wchar_t> names (size);
    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, names.data(), &size) || count == 0)
        return {};

    // The string stops at the first NUL, so only the first language is kept.
    return juce::String (names.data());
#else
    // LANGUAGE is the user's ordered list ("ja:en"); the locale variables follow
    // the usual precedence when it is not set.
    const auto list = environment ("LANGUAGE");
    const auto first = list.upToFirstOccurrenceOf (":", false, false);

    // When LANGUAGE is unset, empty or starts with a colon, the locale variables are tried
    // instead.
    if (first.isNotEmpty())
        return tagFromLocaleName (first);

    // The first non-empty variable decides, even when it names no language: LC_ALL=C gives an
    // empty tag without a look at LANG.
    for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto value = environment (name);

        if (value.isNotEmpty())
            return tagFromLocaleName (value);
    }

    return {};
#endif
}

bool isJapanese (const juce::String& tag)
{
    return startsWith (tag, "ja");
}

bool isChinese (const juce::String& tag)
{
    return startsWith (tag, "zh");
}

void applyDefaultTypeface (const juce::String& tag)
{
    if (! isChinese (tag) && ! isJapanese (tag))
        return;

    const auto family = typefaceFor (isChinese (tag) ? Script::chinese : Script::japanese);
    // When no typeface is found for the script, the default is left unchanged.
    if (family.isNotEmpty())
        juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (family);
}

bool dialogsInJapanese (const juce::String& tag)
{
    // A Japanese tag without a Japanese typeface gives false, so the dialogs use the English
    // texts.
    return isJapanese (tag) && typefaceFor (Script::japanese).isNotEmpty();
}

AboutTexts aboutTexts (bool japanese)
{
    AboutTexts texts;
    const juce::String name (productName);

    texts.title = japanese ? name + juce::String (juce::CharPointer_UTF8 (u8"について")) : "About " + name;

    auto& body = texts.body;
    body << "Version:" << versionString << "\n";
    body << "\n";

    if (japanese)
    {
        body << juce::String (juce::CharPointer_UTF8 (u8"サウンドデザイン : Murkwell Audio\n"));
        body << juce::String (juce::CharPointer_UTF8 (u8"UIデザイン : Murkwell Audio\n"));
        body << juce::String (juce::CharPointer_UTF8 (u8"開発 : Murkwell Audio（ムークウェル・オーディオ）\n"));
        body << juce::String (
            juce::CharPointer_UTF8 (u8"販売 : Murkwell Audio Distribution株式会社、株式会社Murkwell Japan\n"));
    }
    else
    {
        body << "Sound design : Murkwell Audio\n";
        body << "UI Design :  Murkwell Audio\n";
        body << "Development : Murkwell Audio\n";
        body << "Distribute : Murkwell Audio Distribution, Murkwell Japan\n";
    }

    body << "\n";
    body << rightsNotice;

    texts.button = "  OK  ";
    return texts;
}

UpdatePromptTexts updatePromptTexts (bool japanese)
{
    const juce::String name (productName);

    if (japanese)
        return { juce::String (juce::CharPointer_UTF8 (u8"新しいバージョンの")) + name +
                     juce::String (juce::CharPointer_UTF8 (u8"がリリースされています")),
                 juce::String (juce::CharPointer_UTF8 (u8"Webサイトから新しいバージョンを入手しますか？ ")),
                 juce::String (juce::CharPointer_UTF8 (u8"はい")), juce::String (juce::CharPointer_UTF8 (u8"いいえ")) };

    return { "New " + name + " is released", "Do you want to get the new version ? ", "Yes, open the webpage",
             "No, check later" };
}
} // namespace murkwell::language
