#pragma once

#include <juce_graphics/juce_graphics.h>

#include <MurkwellImages.h>

// The panel's pictures, compiled in from resources/*.png. Each is the PNG file's
// bytes and their count, once as laid out (1x, one pixel per unit of the window)
// and once drawn at twice the density (the _2x files) for screens with more than
// one physical pixel per unit. The image cache decodes a picture once and
// afterwards finds it again by the address of its bytes, so the 2x set is only
// ever decoded on a high-density screen.
namespace murkwell::images
{
struct EmbeddedImage
{
    const char* data;
    int size;
    const char* doubleDensityData;
    int doubleDensitySize;
};

// panel
inline const EmbeddedImage temp1{ MurkwellImages::temp1_png, MurkwellImages::temp1_pngSize,
                                  MurkwellImages::temp1_2x_png, MurkwellImages::temp1_2x_pngSize };
// Bottom cap
inline const EmbeddedImage temp2{ MurkwellImages::temp2_png, MurkwellImages::temp2_pngSize,
                                  MurkwellImages::temp2_2x_png, MurkwellImages::temp2_2x_pngSize };
// Bottom switch off
inline const EmbeddedImage temp3{ MurkwellImages::temp3_png, MurkwellImages::temp3_pngSize,
                                  MurkwellImages::temp3_2x_png, MurkwellImages::temp3_2x_pngSize };
// Bottom switch on
inline const EmbeddedImage temp4{ MurkwellImages::temp4_png, MurkwellImages::temp4_pngSize,
                                  MurkwellImages::temp4_2x_png, MurkwellImages::temp4_2x_pngSize };
// Warm cap
inline const EmbeddedImage temp5{ MurkwellImages::temp5_png, MurkwellImages::temp5_pngSize,
                                  MurkwellImages::temp5_2x_png, MurkwellImages::temp5_2x_pngSize };
// Warm switch off
inline const EmbeddedImage temp6{ MurkwellImages::temp6_png, MurkwellImages::temp6_pngSize,
                                  MurkwellImages::temp6_2x_png, MurkwellImages::temp6_2x_pngSize };
// Warm switch on
inline const EmbeddedImage temp7{ MurkwellImages::temp7_png, MurkwellImages::temp7_pngSize,
                                  MurkwellImages::temp7_2x_png, MurkwellImages::temp7_2x_pngSize };

inline juce::Image get (const EmbeddedImage& picture)
{
    return juce::ImageCache::getFromMemory (picture.data, picture.size);
}

inline juce::Image getDoubleDensity (const EmbeddedImage& picture)
{
    return juce::ImageCache::getFromMemory (picture.doubleDensityData, picture.doubleDensitySize);
}

} // namespace murkwell::images
