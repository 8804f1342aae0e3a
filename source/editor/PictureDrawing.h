#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "EmbeddedImages.h"

namespace murkwell::images
{
// Draws a picture at its natural size in units, top-left corner at `topLeft` in the
// coordinates of `drawnInto`, the component being painted.
//
// At one physical pixel per unit that is the 1x picture blitted as laid out, and at
// two the 2x picture pixel for pixel. At any other scale each picture comes from a
// copy resampled for that scale once, kept for every window of the process, so a
// repaint is a plain copy there too: the 2x picture smoothly resampled above one
// pixel per unit (nearest neighbour would make one rib of a fader cap or one scale
// mark two pixels thick and the next one only one), the 1x picture below. A copy is
// made for where the picture's corner falls between device pixels (to a quarter
// pixel), so it holds exactly the pixels that resampling in place would give.
// Message thread only.
void draw (juce::Graphics& g, const EmbeddedImage& picture, const juce::Component& drawnInto, juce::Point<int> topLeft);

// Forgets every resampled copy (the next frame at a scale other than 1 or 2 makes
// them again), as when the display scale changes.
void releaseScaledCopies();
} // namespace murkwell::images
