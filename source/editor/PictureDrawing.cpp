#include "PictureDrawing.h"

#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace murkwell::images
{
namespace
{
// How finely a picture's corner is placed between device pixels: display scales come
// in steps of a quarter (125, 150, 175, 225 %), so their corners fall on quarters.
constexpr int phasesPerPixel = 4;

// The pictures as resampled for the scale last painted at. Deleted with the
// framework's other shared objects when the last window of the process has gone
// (never by the library's static clean-up), made again when one opens.
// A picture resampled for one scale and phase, in pieces that are each blitted at
// their offset from the corner's device pixel. An opaque picture's inside is kept
// without an alpha channel, so most of the window is copied, not blended; only its
// edges, where the picture covers part of a device pixel, are blended.
struct ScaledCopy
{
    struct Piece
    {
        juce::Image image;
        juce::Point<int> offset;
    };

    std::vector<Piece> pieces;
};

class ScaledCopies : private juce::DeletedAtShutdown
{
public:
    ~ScaledCopies() override { clearSingletonInstance(); }

    // The copy of `picture` for `scale` whose top-left device pixel holds what lies
    // `phase` quarter pixels to the right of and below the picture's corner.
    const ScaledCopy& get (const EmbeddedImage& picture, float scale, juce::Point<int> phase)
    {
        JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

        if (scale != copiedScale)
        {
            copies.clear();
            copiedScale = scale;
        }

        const std::tuple<const char*, int, int> key{ picture.data, phase.x, phase.y };
        auto found = copies.find (key);

        if (found == copies.end())
            found = copies.emplace (key, cut (resampled (picture, scale, phase.toFloat() / phasesPerPixel))).first;

        return found->second;
    }

    void clear()
    {
        copies.clear();
        copiedScale = 0.0f;
    }

    JUCE_DECLARE_SINGLETON (ScaledCopies, false)

private:
    // The picture drawn the way it was before copies existed: above one pixel per unit
    // the 2x picture, smoothly resampled unless every source pixel lands on whole
    // device pixels (4, 6, ...); at or below it the 1x picture, unsmoothed. Along with
    // the device pixels it covers whole when it is opaque.
    static std::pair<juce::Image, juce::Rectangle<int>> resampled (const EmbeddedImage& picture, float scale,
                                                                   juce::Point<float> offset)
    {
        auto source = scale > 1.0f ? images::getDoubleDensity (picture) : juce::Image();
        float density = 2.0f;

        if (! source.isValid())
        {
            source = images::get (picture);
            density = 1.0f;
        }

        if (! source.isValid())
            return {};

        const float stretch = scale / density;
        const bool wholePixels = std::abs (stretch - std::round (stretch)) < 1.0e-4f;
        const auto transform = juce::AffineTransform::scale (stretch).translated (offset);
        const auto covered = source.getBounds().toFloat().transformedBy (transform);

        juce::Image copy (juce::Image::ARGB, covered.getSmallestIntegerContainer().getRight(),
                          covered.getSmallestIntegerContainer().getBottom(), true);
        juce::Graphics g (copy);
        g.setImageResamplingQuality (density > 1.0f && ! wholePixels ? juce::Graphics::highResamplingQuality
                                                                     : juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (source, transform);

        if (source.hasAlphaChannel())
            return { copy, {} };

        const auto left = static_cast<int> (std::ceil (covered.getX()));
        const auto top = static_cast<int> (std::ceil (covered.getY()));
        const auto right = static_cast<int> (std::floor (covered.getRight()));
        const auto bottom = static_cast<int> (std::floor (covered.getBottom()));
        return { copy, juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom) };
    }

    // The whole copy in one piece, or an opaque inside without alpha and the partly
    // covered rows and columns around it.
    static ScaledCopy cut (const std::pair<juce::Image, juce::Rectangle<int>>& resampledCopy)
    {
        const auto& [image, inside] = resampledCopy;

        if (inside.isEmpty())
            return { { { image, {} } } };

        ScaledCopy copy;
        copy.pieces.push_back (
            { image.getClippedImage (inside).convertedToFormat (juce::Image::RGB), inside.getPosition() });

        const auto all = image.getBounds();
        for (const auto& edge : { all.withBottom (inside.getY()), all.withTop (inside.getBottom()),
                                  inside.withX (0).withRight (inside.getX()),
                                  inside.withX (inside.getRight()).withRight (all.getRight()) })
            if (! edge.isEmpty())
                copy.pieces.push_back ({ image.getClippedImage (edge), edge.getPosition() });

        return copy;
    }

    std::map<std::tuple<const char*, int, int>, ScaledCopy> copies;
    float copiedScale = 0.0f;
};

JUCE_IMPLEMENT_SINGLETON (ScaledCopies)

// Where `component`'s origin lies in the window it is painted in, in units: the sum of
// its and its parents' positions up to the window's top, or up to a component drawn
// through a transform of its own (a host's scaled editor), whose origin the
// transform puts on a whole device pixel.
juce::Point<int> originInWindow (const juce::Component& component)
{
    juce::Point<int> origin;

    for (auto* c = &component; c->getParentComponent() != nullptr && ! c->isTransformed(); c = c->getParentComponent())
        origin += c->getPosition();

    return origin;
}

// The picture that stands for itself at this scale: the 1x picture at one pixel per
// unit, the 2x picture at two. None where a resampled copy is needed.
juce::Image pictureDrawnAsItIs (const EmbeddedImage& picture, float scale)
{
    if (scale == 1.0f)
        return get (picture);

    if (scale == 2.0f)
        return getDoubleDensity (picture);

    return {};
}
} // namespace

void draw (juce::Graphics& g, const EmbeddedImage& picture, const juce::Component& drawnInto, juce::Point<int> topLeft)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::Graphics::ScopedSaveState state (g);
    // Every pixel below is a device pixel copied as it stands.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (const auto asItIs = pictureDrawnAsItIs (picture, scale); asItIs.isValid())
    {
        const auto units = static_cast<float> (asItIs.getWidth()) / static_cast<float> (get (picture).getWidth());
        g.drawImageTransformed (asItIs, juce::AffineTransform::scale (1.0f / units).translated (topLeft.toFloat()));
        return;
    }

    // The corner on the device, split into a whole pixel and a phase in quarters.
    const auto corner = (originInWindow (drawnInto) + topLeft).toFloat() * scale * static_cast<float> (phasesPerPixel);
    const juce::Point<int> quarters (juce::roundToInt (corner.x), juce::roundToInt (corner.y));
    const juce::Point<int> phase (quarters.x & (phasesPerPixel - 1), quarters.y & (phasesPerPixel - 1));
    const auto devicePixel = (quarters - phase) / phasesPerPixel;

    const auto origin = originInWindow (drawnInto).toFloat();

    for (const auto& piece : ScaledCopies::getInstance()->get (picture, scale, phase).pieces)
        g.drawImageTransformed (piece.image, juce::AffineTransform::translation ((devicePixel + piece.offset).toFloat())
                                                 .scaled (1.0f / scale)
                                                 .translated (-origin));
}

void releaseScaledCopies()
{
    if (auto* copies = ScaledCopies::getInstanceWithoutCreating())
        copies->clear();
}
} // namespace murkwell::images
