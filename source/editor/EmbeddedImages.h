#pragma once

#include <juce_graphics/juce_graphics.h>

#include <MurkwellImages.h>

// The panel's pictures, compiled in from resources/*.png. Each is the PNG file's
// bytes and their count; the image cache decodes a picture once and afterwards
// finds it again by the address of its bytes.
namespace murkwell::images
{
struct EmbeddedImage
{
    const char* data;
    int size;
};

inline const EmbeddedImage temp1{ MurkwellImages::temp1_png, MurkwellImages::temp1_pngSize }; // panel
inline const EmbeddedImage temp2{ MurkwellImages::temp2_png, MurkwellImages::temp2_pngSize }; // Bottom cap
inline const EmbeddedImage temp3{ MurkwellImages::temp3_png, MurkwellImages::temp3_pngSize }; // Bottom switch off
inline const EmbeddedImage temp4{ MurkwellImages::temp4_png, MurkwellImages::temp4_pngSize }; // Bottom switch on
inline const EmbeddedImage temp5{ MurkwellImages::temp5_png, MurkwellImages::temp5_pngSize }; // Warm cap
inline const EmbeddedImage temp6{ MurkwellImages::temp6_png, MurkwellImages::temp6_pngSize }; // Warm switch off
inline const EmbeddedImage temp7{ MurkwellImages::temp7_png, MurkwellImages::temp7_pngSize }; // Warm switch on

inline juce::Image get (const EmbeddedImage& picture)
{
    return juce::ImageCache::getFromMemory (picture.data, picture.size);
}
} // namespace murkwell::images
