// Draws what Murkwell does to the demo clip: its spectrum before and after at a
// few settings, and the change in dB, into a PNG for the README.
//
//   murkwell-plot OUT.png

#include "DemoClip.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <vector>

namespace
{
// All timing follows this rate: the FFT bin width, the band edges and the rate the processor is
// prepared with.
constexpr double sampleRate = murkwell::demoSampleRate;
constexpr int fftOrder = 14; // 16384 points: about 3 Hz per bin, enough for the sub band
constexpr int fftSize = 1 << fftOrder;
constexpr double minHz = 20.0, maxHz = 20000.0;
// Number of log-spaced frequencies per curve. spectrumDb and Panel::drawCurve both rebuild the
// same grid from it, so a value at index p means the same frequency in both.
constexpr int plotPoints = 400;

// One processed curve. bottom and warm are plain parameter values that process() converts to the
// normalised range; the two flags switch the stages; the colour is shared by the curve and its
// legend entry.
struct Setting
{
    const char* label;
    float bottom, warm;
    bool bottomOn, warmOn;
    juce::Colour colour;
};

// In-place iterative radix-2 forward transform with no normalisation; data.size() must be a power
// of two, which fftSize always is here. A bit-reversal reorder is followed by butterfly passes.
void fft (std::vector<std::complex<double>>& data)
{
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // Advances j as a bit-reversed counter: clear set bits from the top down, then set the
        // first clear one. For n = 8: i=1 gives j=4, i=2 gives j=2, i=3 gives j=6.
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once instead of swapping it back.
        if (i < j)
            std::swap (data[i], data[j]);
    }
    // Each pass doubles the butterfly span. The twiddle w starts at 1 in every group and turns by
    // e^(-2πi/length) for each k.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -juce::MathConstants<double>::twoPi / static_cast<double> (length);
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

// Averaged (Welch, Hann, half overlap) power spectrum of the mid channel, summed
// over sixth-octave bands as an analyser on a mixing desk shows it, sampled on a
// log-frequency grid, in dB.
std::vector<double> spectrumDb (const juce::AudioBuffer<float>& audio)
{
    // Only bins 0 to N/2 are kept, because the spectrum of a real input mirrors around Nyquist.
    std::vector<double> window (fftSize), power (fftSize / 2 + 1, 0.0);
    double windowSum = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        // Periodic Hann: it divides by fftSize, not fftSize - 1. windowSum later undoes the
        // window's loss of amplitude.
        window[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / fftSize);
        windowSum += window[static_cast<size_t> (i)];
    }

    // If the clip is shorter than fftSize, no frame runs and power stays zero. The jmax in the
    // scale avoids dividing by zero, and every point then reads the -200 dB floor.
    int frames = 0;
    std::vector<std::complex<double>> data (fftSize);
    // Frames hop by fftSize / 2, so they overlap by half. Samples after the last whole frame are
    // dropped, and channels 0 and 1 must both exist.
    for (int start = 0; start + fftSize <= audio.getNumSamples(); start += fftSize / 2, ++frames)
    {
        for (int i = 0; i < fftSize; ++i)
        {
            const double mid = 0.5 * (audio.getSample (0, start + i) + audio.getSample (1, start + i));
            data[static_cast<size_t> (i)] = mid * window[static_cast<size_t> (i)];
        }
        fft (data);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (data[k]);
    }

    // A full-scale sine reads 0 dB.
    const double scale = 4.0 / (windowSum * windowSum * juce::jmax (1, frames));
    // The scale above works because a sine of amplitude A peaks at A·windowSum/2 in its bin;
    // squaring, times 4/windowSum², gives A². Dividing by frames averages the frames.
    const double binHz = sampleRate / fftSize;
    std::vector<double> result (plotPoints);
    for (int p = 0; p < plotPoints; ++p)
    {
        // p = 0 gives 20 Hz and p = 399 gives 20 kHz; each step multiplies the frequency by
        // 1000^(1/399).
        const double hz = minHz * std::pow (maxHz / minHz, p / (plotPoints - 1.0));
        // Edges a twelfth of an octave either side make a sixth-octave band. At 1000 Hz that is
        // about 943.9 to 1059.5 Hz.
        const double lo = hz * std::pow (2.0, -1.0 / 12.0), hi = hz * std::pow (2.0, 1.0 / 12.0);
        const auto first = static_cast<size_t> (std::floor (lo / binHz));
        // floor and ceil round the edges outward, and jmax keeps last at or above first. This way
        // a low band narrower than one bin still sums at least one bin.
        const auto last = juce::jmax (first, static_cast<size_t> (std::ceil (hi / binHz)));
        double sum = 0.0;
        for (size_t k = first; k <= last && k < power.size(); ++k)
            sum += power[k];
        // The tiny offset keeps log10 away from zero; an empty band reads -200 dB.
        result[static_cast<size_t> (p)] = 10.0 * std::log10 (sum * scale + 1e-20);
    }
    return result;
}

// A new processor is built for each setting, so nothing carries over from one curve to the next.
// Parameters are set before preparing, and the copy is processed in place in 512-sample blocks,
// with a shorter last block.
juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& clip, const Setting& s)
{
    MurkwellAudioProcessor processor;
    processor.bottom->setValueNotifyingHost (processor.bottom->convertTo0to1 (s.bottom));
    processor.warm->setValueNotifyingHost (processor.warm->convertTo0to1 (s.warm));
    processor.enableBottom->setValueNotifyingHost (s.bottomOn ? 1.0f : 0.0f);
    processor.enableWarm->setValueNotifyingHost (s.warmOn ? 1.0f : 0.0f);

    constexpr int block = 512;
    // This is set before prepareToPlay so the processor reports the same rate and block size it is
    // prepared with.
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    juce::AudioBuffer<float> out (clip);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, out.getNumSamples() - start);
        // This buffer refers to out's channel data from sample start onward without copying, so
        // processBlock writes straight into out. It assumes two channels.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (view, midi);
    }
    return out;
}

// Maps log frequency to x and dB to y inside one rectangle. drawGrid paints the background, so it
// must run before that panel's curves.
class Panel
{
public:
    Panel (juce::Rectangle<float> area, double low, double high)
        : bounds (area)
        , bottomDb (low)
        , topDb (high)
    {
    }

    float x (double hz) const
    {
        // 20 Hz lands on the left edge and 20 kHz on the right. 1 kHz sits at log(50)/log(1000),
        // about 57% across.
        return bounds.getX() +
               bounds.getWidth() * static_cast<float> (std::log (hz / minHz) / std::log (maxHz / minHz));
    }

    float y (double db) const
    {
        // Clamping pins values outside the range to the panel edge. The -200 dB floor, for
        // example, draws on the bottom line.
        const double clamped = juce::jlimit (bottomDb, topDb, db);
        return bounds.getBottom() - bounds.getHeight() * static_cast<float> ((clamped - bottomDb) / (topDb - bottomDb));
    }

    void drawGrid (juce::Graphics& g, double dbStep, const juce::String& title) const
    {
        g.setColour (juce::Colour (0xfff7f7f4));
        g.fillRect (bounds);

        g.setFont (13.0f);
        for (double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            g.setColour (juce::Colour (0xffdddddd));
            g.drawVerticalLine (juce::roundToInt (x (hz)), bounds.getY(), bounds.getBottom());
            g.setColour (juce::Colours::dimgrey);
            const auto text = hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + "k" : juce::String (hz, 0);
            g.drawText (text, juce::Rectangle<float> (x (hz) - 20.0f, bounds.getBottom() + 2.0f, 40.0f, 16.0f),
                        juce::Justification::centred);
        }
        // Lines start at the first multiple of dbStep at or above bottomDb. The 1e-9 tolerance
        // keeps the top line despite rounding; -12 to 12 in steps of 6 gives -12, -6, 0, 6 and 12.
        for (double db = std::ceil (bottomDb / dbStep) * dbStep; db <= topDb + 1e-9; db += dbStep)
        {
            // The exact comparison with zero holds because integer steps from an integer start
            // stay exact in double.
            g.setColour (db == 0.0 ? juce::Colours::grey : juce::Colour (0xffdddddd));
            g.drawHorizontalLine (juce::roundToInt (y (db)), bounds.getX(), bounds.getRight());
            g.setColour (juce::Colours::dimgrey);
            g.drawText (juce::String (db, 0),
                        juce::Rectangle<float> (bounds.getX() - 44.0f, y (db) - 8.0f, 38.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        // Where the effect works.
        const struct
        {
            double hz;
            const char* name;
        } marks[] = { { 56.0, "56 Hz sub" }, { 150.0, "150 Hz split" }, { 284.0, "284 Hz Warm" } };
        for (const auto& m : marks)
        {
            g.setColour (juce::Colour (0x66b05020));
            const float dashes[] = { 4.0f, 4.0f };
            g.drawDashedLine (juce::Line<float> (x (m.hz), bounds.getY(), x (m.hz), bounds.getBottom()), dashes, 2);
            g.setColour (juce::Colour (0xffb05020));
            g.drawText (m.name, juce::Rectangle<float> (x (m.hz) + 3.0f, bounds.getY() + 2.0f, 100.0f, 14.0f),
                        juce::Justification::centredLeft);
        }

        g.setColour (juce::Colours::black);
        g.setFont (15.0f);
        // The title sits in a 20 px strip 24 px above the panel.
        g.drawText (title, bounds.withHeight (20.0f).translated (0.0f, -24.0f), juce::Justification::centredLeft);
        g.setColour (juce::Colours::grey);
        g.drawRect (bounds);
    }

    void drawCurve (juce::Graphics& g, const std::vector<double>& db, juce::Colour colour, float thickness) const
    {
        juce::Path path;
        for (int p = 0; p < plotPoints; ++p)
        {
            const double hz = minHz * std::pow (maxHz / minHz, p / (plotPoints - 1.0));
            const juce::Point<float> point (x (hz), y (db[static_cast<size_t> (p)]));
            if (p == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved));
    }

private:
    juce::Rectangle<float> bounds;
    double bottomDb, topDb;
};
} // namespace

// The original spectrum is computed once. Each setting processes a fresh copy of the clip, and its
// spectrum and its difference from the original are drawn before the image is written.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: murkwell-plot OUT.png" << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative path is resolved against the working directory.
    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    const Setting settings[] = {
        { "Bottom 0.3", 0.3f, 0.0f, true, false, juce::Colour (0xff4c9bd6) },
        { "Bottom 1.0", 1.0f, 0.0f, true, false, juce::Colour (0xff1f4e9e) },
        { "Bottom 0.6, Warm 0.4", 0.6f, 0.4f, true, true, juce::Colour (0xffd9822b) },
        { "Bottom off, Warm 1.0", 0.0f, 1.0f, false, true, juce::Colour (0xff3a9e5c) },
    };

    const auto clip = murkwell::makeDemoClip (sampleRate);
    const auto original = spectrumDb (clip);

    constexpr int width = 1200, height = 860;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    g.setColour (juce::Colours::black);
    g.setFont (20.0f);
    g.drawText ("Murkwell on the demo clip (bass line and drums, 48 kHz)", 60, 14, width - 120, 26,
                juce::Justification::centredLeft);

    const double loudest = *std::max_element (original.begin(), original.end());
    // Adds 5 dB of headroom over the loudest band and rounds up to a multiple of 10. A loudest
    // band of -13.2 dB gives ceil(-0.82) = 0, so the panel spans -60 to 0 dB.
    const double top = std::ceil ((loudest + 5.0) / 10.0) * 10.0;
    const Panel spectra ({ 70.0f, 80.0f, width - 100.0f, 390.0f }, top - 60.0, top);
    // Changes beyond ±12 dB are clamped to the panel edge.
    const Panel change ({ 70.0f, 540.0f, width - 100.0f, 240.0f }, -12.0, 12.0);
    spectra.drawGrid (g, 10.0, "Spectrum (dB per sixth-octave band)");
    change.drawGrid (g, 6.0, "Change against the original (dB)");
    const auto originalColour = juce::Colours::black.withAlpha (0.7f);
    std::vector<std::pair<juce::String, juce::Colour>> legend{ { "Original", originalColour } };
    for (const auto& s : settings)
    {
        const auto after = spectrumDb (process (clip, s));
        std::vector<double> difference (after.size());
        // Both curves use the same grid, so points with the same index line up.
        for (size_t i = 0; i < after.size(); ++i)
            difference[i] = after[i] - original[i];
        spectra.drawCurve (g, after, s.colour, 1.8f);
        change.drawCurve (g, difference, s.colour, 2.0f);
        legend.emplace_back (s.label, s.colour);
    }
    spectra.drawCurve (g, original, originalColour, 1.4f); // on top, so it stays visible

    g.setFont (14.0f);
    float legendX = 70.0f;
    for (const auto& [label, colour] : legend)
    {
        g.setColour (colour);
        g.fillRect (legendX, 822.0f, 26.0f, 4.0f);
        g.setColour (juce::Colours::black);
        g.drawText (label, juce::Rectangle<float> (legendX + 32.0f, 814.0f, 200.0f, 20.0f),
                    juce::Justification::centredLeft);
        // The advance is estimated at 8 px per character plus 40 px for the swatch and gap, not
        // measured from the font.
        legendX += 40.0f + static_cast<float> (label.length()) * 8.0f;
    }
    g.setColour (juce::Colours::dimgrey);
    g.drawText ("Hz", juce::Rectangle<float> (width - 30.0f, 782.0f, 28.0f, 16.0f), juce::Justification::centredRight);

    // The file is deleted first because a FileOutputStream on an existing file writes from its
    // end.
    outFile.deleteFile();
    juce::FileOutputStream stream (outFile);
    juce::PNGImageFormat png;
    // Write failures exit with 1; the usage error above exits with 2.
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "murkwell-plot: cannot write " << outFile.getFullPathName() << std::endl;
        return 1;
    }
    std::cout << "Wrote " << outFile.getFullPathName() << std::endl;
    return 0;
}
