#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PluginProcessor.h"
#include "TestSignals.h"

// Hours of audio through one instance, offline: no drift, no creeping cost, no
// growing memory. The length is MURKWELL_LONG_RUN_HOURS (default 1 hour of audio,
// about 20 s in Release; 3 hours is a minute).
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

double hoursToRun()
{
    if (const char* text = std::getenv ("MURKWELL_LONG_RUN_HOURS"))
    {
        const double hours = std::atof (text);
        if (hours > 0.0)
            return hours;
    }
    return 1.0;
}

// Resident memory in kB, from the kernel's view of this process.
long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return -1;
}

// Interleaved stereo float material, a whole number of blocks long.
struct Material
{
    std::vector<float> samples;

    void append (const StereoSignal& s)
    {
        for (std::size_t i = 0; i < s.left.size(); ++i)
        {
            samples.push_back (static_cast<float> (s.left[i]));
            samples.push_back (static_cast<float> (s.right[i]));
        }
    }

    void appendSilence (double seconds) { samples.resize (samples.size() + 2 * frames (seconds), 0.0f); }

    // Values either side of the core's 1e-8 flush level.
    void appendNearFlush (double seconds)
    {
        std::mt19937 random (5);
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        for (std::size_t i = 0; i < 2 * frames (seconds); ++i)
            samples.push_back (static_cast<float> (1.5e-8 * unit (random)));
    }

    void padToBlocks() { samples.resize ((numBlocks() + (samples.size() % (2 * blockSize) != 0)) * 2 * blockSize); }

    std::size_t numBlocks() const { return samples.size() / (2 * blockSize); }

    static std::size_t frames (double seconds) { return static_cast<std::size_t> (seconds * rate); }
};

class Player
{
public:
    Player()
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        processor.enableBottom->setValueNotifyingHost (1.0f);
        processor.enableWarm->setValueNotifyingHost (1.0f);
        processor.bottom->setValueNotifyingHost (0.7f);
        processor.warm->setValueNotifyingHost (0.5f);
    }

    // One block of `material`; the output goes to `out` (interleaved) when given.
    void play (const Material& material, std::size_t block, float* out = nullptr)
    {
        const float* in = material.samples.data() + block * 2 * blockSize;
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, in[2 * i]);
            buffer.setSample (1, i, in[2 * i + 1]);
        }
        processor.processBlock (buffer, midi);
        if (out != nullptr)
            for (int i = 0; i < blockSize; ++i)
            {
                out[2 * i] = buffer.getSample (0, i);
                out[2 * i + 1] = buffer.getSample (1, i);
            }
    }

    std::vector<float> playAll (const Material& material)
    {
        std::vector<float> out (material.samples.size());
        for (std::size_t b = 0; b < material.numBlocks(); ++b)
            play (material, b, out.data() + b * 2 * blockSize);
        return out;
    }

    // Whether anything the core keeps is a subnormal number, the kind that makes
    // arithmetic slow on x86 when flush-to-zero is off.
    bool stateHasSubnormals() const
    {
        const CDSP& core = *processor.dsp;
        auto subnormal = [] (double x) { return std::fpclassify (x) == FP_SUBNORMAL; };
        auto any = [&] (const double* values, std::size_t n) { return std::any_of (values, values + n, subnormal); };
        const std::size_t filterCells = CDSP::maxSections * CDSP::maxChannels;
        return any (&core.env[0][0], 2 * CDSP::envSlots) || any (&core.x1[0][0], filterCells) ||
               any (&core.x2[0][0], filterCells) || any (&core.y1[0][0], filterCells) ||
               any (&core.y2[0][0], filterCells) || subnormal (core.rmsSum) ||
               any (core.rmsWindow.data(), core.rmsWindow.size());
    }

    MurkwellAudioProcessor processor;

private:
    juce::AudioBuffer<float> buffer{ 2, blockSize };
    juce::MidiBuffer midi;
};

double medianOf (std::vector<float> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return static_cast<double> (*middle);
}
} // namespace

// The body repeats an 80 s cycle: music (every stage busy), a -60 dB tone, values
// at the flush level, then 45 s of silence, long enough for the 250 ms followers to
// fall through the whole double range (into subnormals, were flush-to-zero off).
// - Drift: a probe passage (1 s of silence, then 5 s of other music) played on the
//   fresh instance and again after the hours must give the same output within
//   -120 dB, and every cycle's output RMS must equal the first full cycle's.
// - Slowdown: no subnormal ever in the core's state; the median block time of the
//   last tenth of the cycles is printed against the first tenth's, with only a
//   loose 3x sanity limit (speed itself is the benchmarks' business).
// - Memory: resident size after the run within 2 MB of before.
TEST (LongRun, NoDriftSlowdownOrGrowthOverHours)
{
    const double hours = hoursToRun();

    Material probe;
    probe.appendSilence (1.0);
    probe.append (makeMusicLikeSignal (rate, 5.0, 9));
    probe.padToBlocks();

    Material cycle;
    cycle.append (makeMusicLikeSignal (rate, 20.0, 1));
    cycle.append (makeQuietTone (rate, 10.0));
    cycle.appendNearFlush (5.0);
    cycle.appendSilence (45.0);
    cycle.padToBlocks();

    const double cycleSeconds = static_cast<double> (cycle.numBlocks() * blockSize) / rate;
    const auto cycles = static_cast<std::size_t> (std::max (2.0, std::round (hours * 3600.0 / cycleSeconds)));
    const std::size_t tenth = std::max<std::size_t> (1, cycles / 10);

    Player player;
    const auto probeBefore = player.playAll (probe);

    std::vector<float> cycleOut (cycle.samples.size());
    std::vector<float> blockNanos (tenth * cycle.numBlocks());
    std::vector<float> firstBlockTimes, lastBlockTimes;
    firstBlockTimes.reserve (blockNanos.size());
    lastBlockTimes.reserve (blockNanos.size());
    std::vector<double> cycleRms (cycles);
    std::vector<float> probeAfter (probe.samples.size());
    bool subnormalSeen = false;

    const long rssBefore = residentKilobytes();
    const auto started = std::chrono::steady_clock::now();

    for (std::size_t c = 0; c < cycles; ++c)
    {
        const bool timed = c < tenth || c >= cycles - tenth;
        for (std::size_t b = 0; b < cycle.numBlocks(); ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            player.play (cycle, b, cycleOut.data() + b * 2 * blockSize);
            if (timed)
                blockNanos[(c % tenth) * cycle.numBlocks() + b] = static_cast<float> (
                    std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - t0).count());
        }

        double sum = 0.0;
        for (const float y : cycleOut)
            sum += static_cast<double> (y) * static_cast<double> (y);
        cycleRms[c] = std::sqrt (sum / static_cast<double> (cycleOut.size()));
        subnormalSeen = subnormalSeen || player.stateHasSubnormals();

        if (c == tenth - 1)
            firstBlockTimes.assign (blockNanos.begin(), blockNanos.end());
        if (c == cycles - 1)
            lastBlockTimes.assign (blockNanos.begin(), blockNanos.end());
    }

    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    for (std::size_t b = 0; b < probe.numBlocks(); ++b)
        player.play (probe, b, probeAfter.data() + b * 2 * blockSize);
    const long rssAfter = residentKilobytes();

    double probeDifference = 0.0;
    for (std::size_t i = 0; i < probeBefore.size(); ++i)
        probeDifference = std::max (probeDifference, static_cast<double> (std::abs (probeAfter[i] - probeBefore[i])));

    // The first cycle follows the probe rather than a cycle, so the second is the reference.
    double rmsDeviation = 0.0;
    for (std::size_t c = 1; c < cycles; ++c)
        rmsDeviation = std::max (rmsDeviation, std::abs (cycleRms[c] - cycleRms[1]) / cycleRms[1]);

    const double firstMedian = medianOf (firstBlockTimes) / blockSize;
    const double lastMedian = medianOf (lastBlockTimes) / blockSize;
    const double audioSeconds = static_cast<double> (cycles) * cycleSeconds;

    std::printf ("[ LongRun ] %.2f h of 48 kHz stereo audio (%zu cycles of %.1f s, block %d) in %.1f s: %.1f ns per "
                 "frame\n",
                 audioSeconds / 3600.0, cycles, cycleSeconds, blockSize, elapsed,
                 elapsed * 1e9 / (audioSeconds * rate));
    std::printf ("[ LongRun ] median block time per frame: first tenth %.1f ns, last tenth %.1f ns (ratio %.3f)\n",
                 firstMedian, lastMedian, lastMedian / firstMedian);
    std::printf ("[ LongRun ] probe difference %.3g; cycle RMS first %.9f, last %.9f, largest relative deviation "
                 "%.3g\n",
                 probeDifference, cycleRms[1], cycleRms[cycles - 1], rmsDeviation);
    std::printf ("[ LongRun ] resident memory %ld kB before, %ld kB after\n", rssBefore, rssAfter);

    EXPECT_LE (probeDifference, 1e-6);
    EXPECT_LE (rmsDeviation, 1e-9);
    EXPECT_FALSE (subnormalSeen);
    EXPECT_LT (lastMedian, 3.0 * firstMedian);
    ASSERT_GT (rssBefore, 0);
    EXPECT_LE (rssAfter - rssBefore, 2048);
}
