#include <gtest/gtest.h>

#include <vector>

#include "BypassCrossfade.h"

// The host's bypass as the listener meets it: a straight 10 ms glide at every rate,
// one step per frame, and a glide under way keeps its place when the rate changes.
namespace
{
// The dry share of each frame while bypass is switched on: processed frames are 0,
// dry ones 1, so the output is the share itself.
std::vector<double> sharesOver (BypassCrossfade& fade, int frames, bool bypassed)
{
    std::vector<double> dry (static_cast<std::size_t> (frames), 1.0), out (static_cast<std::size_t> (frames), 0.0);
    fade.apply (dry.data(), dry.data(), out.data(), out.data(), frames, bypassed, true);
    return out;
}

TEST (BypassCrossfade, GlidesOverTenMillisecondsAtEveryRate)
{
    for (const auto& [rate, length] :
         { std::pair{ 44100.0, 441 }, std::pair{ 96000.0, 960 }, std::pair{ 192000.0, 1920 } })
    {
        SCOPED_TRACE (rate);
        BypassCrossfade fade;
        fade.setSampleRate (rate);
        fade.begin (false);
        const auto shares = sharesOver (fade, length + 10, true);
        for (int i = 0; i < length; ++i)
            ASSERT_DOUBLE_EQ (shares[static_cast<std::size_t> (i)], (i + 1.0) / length) << i;
        for (int i = length; i < length + 10; ++i)
            ASSERT_EQ (shares[static_cast<std::size_t> (i)], 1.0);
    }
}

TEST (BypassCrossfade, ARateChangeMidwayKeepsTheGlidesPlace)
{
    BypassCrossfade fade;
    fade.setSampleRate (48000.0);
    fade.begin (false);
    const auto first = sharesOver (fade, 240, true); // half of 480 frames
    EXPECT_DOUBLE_EQ (first.back(), 0.5);

    fade.setSampleRate (96000.0); // 960 frames now, from the middle
    const auto rest = sharesOver (fade, 481, true);
    EXPECT_DOUBLE_EQ (rest.front(), 481.0 / 960.0);
    EXPECT_DOUBLE_EQ (rest[478], 959.0 / 960.0);
    EXPECT_EQ (rest[479], 1.0);
}

TEST (BypassCrossfade, BypassedFromTheFirstBlockIsDryFromFrameZero)
{
    for (const bool bypassed : { true, false })
    {
        BypassCrossfade fade;
        fade.setSampleRate (48000.0);
        fade.begin (bypassed);
        EXPECT_EQ (fade.isProcessedOnly (bypassed), ! bypassed);
        EXPECT_EQ (sharesOver (fade, 4, bypassed), std::vector<double> (4, bypassed ? 1.0 : 0.0));
        fade.begin (! bypassed); // only the first call counts
        EXPECT_EQ (sharesOver (fade, 1, bypassed), std::vector<double> (1, bypassed ? 1.0 : 0.0));
    }
}
} // namespace
