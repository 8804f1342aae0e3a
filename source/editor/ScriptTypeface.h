#pragma once

#include <juce_core/juce_core.h>

// Which typeface can draw Japanese or Chinese text. Debian's JUCE has no font
// fallback on Linux: a typeface that is not installed draws nothing at all, and
// one without the glyphs draws no CJK text. So only installed families that hold
// both Latin and the script are ever chosen.
namespace murkwell::language
{
enum class Script
{
    japanese,
    chinese
};

// The family to draw the script with: the usual system family where it is
// installed, else an installed family that covers the script and Latin (a few
// well-known ones first, then whatever fontconfig lists). Empty when no installed
// family can draw the script.
juce::String typefaceFor (Script script);
} // namespace murkwell::language
