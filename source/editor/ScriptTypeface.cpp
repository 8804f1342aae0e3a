#include "ScriptTypeface.h"

#include <juce_graphics/juce_graphics.h>

#if JUCE_LINUX || JUCE_BSD
#include <fontconfig/fontconfig.h>
#endif

namespace murkwell::language
{
namespace
{
// The families asked for first: macOS has them (and Windows with some Office versions).
const char* systemFamily (Script script)
{
    return script == Script::chinese ? "PingFang SC" : "Arial Unicode MS";
}

#if JUCE_LINUX || JUCE_BSD
const char* fontconfigLanguage (Script script)
{
    return script == Script::chinese ? "zh-cn" : "ja";
}

// Free families that Linux distributions ship for the script.
juce::StringArray wellKnownFamilies (Script script)
{
    if (script == Script::chinese)
        return { "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                 "AR PL UMing CN" };

    return { "Noto Sans CJK JP", "Source Han Sans JP", "IPAPGothic",         "IPAGothic",
             "TakaoPGothic",     "VL PGothic",         "WenQuanYi Micro Hei" };
}

// Families whose fonts cover both the script's language and English, as
// fontconfig's coverage tables see them.
juce::StringArray familiesCovering (Script script)
{
    juce::StringArray families;
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* languages = FcLangSetCreate();
    FcObjectSet* objects = FcObjectSetBuild (FC_FAMILY, nullptr);

    if (pattern != nullptr && languages != nullptr && objects != nullptr)
    {
        FcLangSetAdd (languages, reinterpret_cast<const FcChar8*> (fontconfigLanguage (script)));
        FcLangSetAdd (languages, reinterpret_cast<const FcChar8*> ("en"));
        FcPatternAddLangSet (pattern, FC_LANG, languages);

        if (FcFontSet* fonts = FcFontList (nullptr, pattern, objects))
        {
            for (int i = 0; i < fonts->nfont; ++i)
            {
                FcChar8* family = nullptr;
                if (FcPatternGetString (fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                    families.addIfNotAlreadyThere (juce::String::fromUTF8 (reinterpret_cast<const char*> (family)));
            }
            FcFontSetDestroy (fonts);
        }
    }

    if (objects != nullptr)
        FcObjectSetDestroy (objects);
    if (languages != nullptr)
        FcLangSetDestroy (languages);
    if (pattern != nullptr)
        FcPatternDestroy (pattern);

    families.sort (true); // the same choice on every run
    return families;
}
#endif
} // namespace

juce::String typefaceFor (Script script)
{
#if JUCE_LINUX || JUCE_BSD
    // What JUCE itself can load (its own scan of the font folders) and what holds the glyphs.
    const auto installed = juce::Font::findAllTypefaceNames();
    const auto covering = familiesCovering (script);
    auto usable = [&] (const juce::String& family)
    { return installed.contains (family) && covering.contains (family); };

    if (usable (systemFamily (script)))
        return systemFamily (script);
    for (const auto& family : wellKnownFamilies (script))
        if (usable (family))
            return family;
    for (const auto& family : covering)
        if (installed.contains (family))
            return family;
    return {};
#elif defined(_WIN32)
    // Windows ships neither family asked for elsewhere; these come with it (Vista
    // and later for Meiryo and YaHei, 8.1 and later for the Yu Gothic UI face).
    const juce::StringArray shipped = script == Script::chinese
                                          ? juce::StringArray{ "Microsoft YaHei UI", "Microsoft YaHei" }
                                          : juce::StringArray{ "Yu Gothic UI", "Meiryo UI", "Meiryo" };
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto& family : shipped)
        if (installed.contains (family))
            return family;
    return installed.contains (systemFamily (script)) ? juce::String (systemFamily (script)) : juce::String();
#else
    // macOS falls back to a font with the glyphs by itself.
    return systemFamily (script);
#endif
}
} // namespace murkwell::language
