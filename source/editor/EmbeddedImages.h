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

// Draws a picture at its natural size in units, top-left corner at (x, y).
// On a 1x context that is the 1x picture blitted unscaled, exactly as laid out.
// Where a unit covers more than one physical pixel (a high-density screen, a
// host's 125 to 200 % scaling) the 2x picture goes into the same rectangle: at 2x
// pixel for pixel, and at fractional scales resampled smoothly, because nearest
// neighbour would make one rib of a fader cap or one scale mark two pixels thick
// and the next one only one. Leaves the resampling quality as it found it.
inline void draw (juce::Graphics& g, const EmbeddedImage& picture, int x, int y)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (scale > 1.0f)
    {
        const auto image = getDoubleDensity (picture);

        if (image.isValid())
        {
            // 2, 4, ...: every source pixel lands on whole device pixels.
            const bool wholePixels = std::abs (scale * 0.5f - std::round (scale * 0.5f)) < 1.0e-4f;
            juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (wholePixels ? juce::Graphics::lowResamplingQuality
                                                     : juce::Graphics::highResamplingQuality);
            g.drawImage (image, x, y, image.getWidth() / 2, image.getHeight() / 2, 0, 0, image.getWidth(),
                         image.getHeight());
            return;
        }
    }

    const auto image = get (picture);
    g.drawImage (image, x, y, image.getWidth(), image.getHeight(), 0, 0, image.getWidth(), image.getHeight());
}
} // namespace murkwell::images
