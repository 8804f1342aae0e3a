// How long the window takes to open: the editor built and its first frame painted,
// as a host does when the user opens the plug-in's window, at display scales 1, 1.5
// and 2. "cold" empties the image cache first, so the pictures are decoded again (a
// window opened for the first time); "warm" finds them decoded (a window reopened).
// Also times decoding each picture set (1x, 2x) on its own, and one repaint of an
// open window (what its timer asks for every 50 ms) at scales 1 to 2 in quarter
// steps. Needs an X display (xvfb-run).
//   editor_open_benchmark [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "EmbeddedImages.h"
#include "PictureDrawing.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "UpdateCheck.h"

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Figures
{
    double median, fastest;
};

Figures summarise (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times.front() };
}

// Builds the editor and paints its first frame at the given scale.
double openOnce (MurkwellAudioProcessor& processor, float scale, bool cold)
{
    if (cold)
    {
        juce::ImageCache::releaseUnusedImages();
        murkwell::images::releaseScaledCopies();
    }

    const auto start = Clock::now();
    {
        MurkwellAudioProcessorEditor editor (processor);
        const auto frame = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        juce::ignoreUnused (frame);
    }
    return millisecondsSince (start);
}

// Paints the whole open window once more at the given scale, into a frame of its own.
double repaintOnce (MurkwellAudioProcessorEditor& editor, juce::Image& frame, float scale)
{
    const auto start = Clock::now();
    {
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }
    return millisecondsSince (start);
}

double decodeSet (bool doubleDensity)
{
    using namespace murkwell::images;
    juce::ImageCache::releaseUnusedImages();
    const auto start = Clock::now();

    for (const auto* picture : { &temp1, &temp2, &temp3, &temp4, &temp5, &temp6, &temp7 })
    {
        const auto image = doubleDensity ? getDoubleDensity (*picture) : get (*picture);
        // Decoding is lazy in places; touching one pixel makes sure it happened.
        juce::ignoreUnused (image.getPixelAt (0, 0));
    }

    const auto elapsed = millisecondsSince (start);
    juce::ImageCache::releaseUnusedImages();
    return elapsed;
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // No request leaves the machine: port 9 on loopback refuses at once.
    murkwell::update::setEndpointBaseForTesting ("http://127.0.0.1:9/");

    MurkwellAudioProcessor processor;
    openOnce (processor, 1.0f, false); // fonts and the like, loaded once per process

    std::printf ("editor opened and first frame painted, %d rounds (ms, median / fastest)\n", rounds);

    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        for (const bool cold : { true, false })
        {
            std::vector<double> times;
            for (int round = 0; round < rounds; ++round)
                times.push_back (openOnce (processor, scale, cold));

            const auto figures = summarise (times);
            std::printf ("  scale %.1f, %s image cache: %7.2f / %7.2f\n", static_cast<double> (scale),
                         cold ? "cold" : "warm", figures.median, figures.fastest);
        }
    }

    std::printf ("repainting the open window, warm (ms, median / fastest)\n");

    for (const float scale : { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f })
    {
        MurkwellAudioProcessorEditor editor (processor);
        juce::Image frame (juce::Image::RGB, juce::roundToInt (438.0f * scale), juce::roundToInt (600.0f * scale),
                           true);
        repaintOnce (editor, frame, scale); // the first frame at this scale

        std::vector<double> times;
        for (int round = 0; round < rounds; ++round)
            times.push_back (repaintOnce (editor, frame, scale));

        const auto figures = summarise (times);
        std::printf ("  scale %.2f: %7.2f / %7.2f\n", static_cast<double> (scale), figures.median, figures.fastest);
    }

    std::printf ("decoding the seven pictures (ms, median / fastest)\n");

    for (const bool doubleDensity : { false, true })
    {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round)
            times.push_back (decodeSet (doubleDensity));

        const auto figures = summarise (times);
        std::printf ("  %s set: %7.2f / %7.2f\n", doubleDensity ? "2x" : "1x", figures.median, figures.fastest);
    }

    while (murkwell::update::checksInFlight() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return 0;
}
