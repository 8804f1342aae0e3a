#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "BusLayouts.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

// The audio path under hostile hosts: any block size from 0 to 8192, sample rates
// from 8 kHz to 384 kHz changing between calls (with and without prepareToPlay),
// and input mixing silence, full-scale squares, DC, values at the 1e-8 flush level,
// NaN and infinities.
//
// The bound asserted on every output sample:
//
//     |out| <= 8.5 * (largest |in| of the last 0.5 s) + 1e-6
//
// Why: out = (in - lp) * duck + bus, with duck <= 1 and every compressor gain <= 1
// (the curves only ever reduce), and the bus is at most gB * (|lp| + |sub|) + 0.6 *
// gW * |lowMid| (the mean of two channels is no larger than the larger), with gB,
// gW <= 10^(4.5/20) = 1.68 at full Bottom and Warm. A stable filter's output never
// exceeds the L1 norm of its impulse response times the peak input; those norms, the
// same from 8 kHz to 384 kHz, are 2.40 for in - lp at the highest resonance, 1.40 for
// the low-pass, 1.29 for the 56 Hz band and 1.46 for the 284 Hz band, so
// 2.40 + 1.68 * (1.40 + 1.29) + 0.6 * 1.68 * 1.46 = 8.38 is a hard ceiling, reached
// only if every path lined up at once. Half a second of history is plenty: the
// slowest pole (the 56 Hz band's) decays with a 7 ms time constant and the filters
// are flushed at 1e-8, which the 1e-6 floor covers. NaN and infinities enter as
// silence and count as 0. The worst ratio actually seen is printed.
//
// The same bound holds across rate changes without prepareToPlay: the filters keep
// their memories and take the new coefficients, which the L1 argument does not
// cover exactly, so those runs check it by measurement.
namespace
{
constexpr double historySeconds = 0.5;
constexpr double boundFactor = 8.5;
constexpr double boundFloor = 1e-6;

const double commonRates[] = { 8000.0,  11025.0, 16000.0,  22050.0,  32000.0,  44100.0, 48000.0,
                               88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

// What the input becomes inside: NaN and infinities are silence.
double usableMagnitude (float x)
{
    return std::isfinite (x) ? std::abs (static_cast<double> (x)) : 0.0;
}

// The largest usable input magnitude over the last half second of audio time.
class RecentPeak
{
public:
    void push (double magnitude, double sampleRate)
    {
        now += 1.0 / sampleRate;
        while (! peaks.empty() && peaks.back().magnitude <= magnitude)
            peaks.pop_back();
        peaks.push_back ({ now, magnitude });
        while (peaks.front().time < now - historySeconds)
            peaks.pop_front();
    }

    double get() const { return peaks.empty() ? 0.0 : peaks.front().magnitude; }

private:
    struct Entry
    {
        double time, magnitude;
    };
    std::deque<Entry> peaks;
    double now = 0.0;
};

enum class Kind
{
    silence,
    square,
    dc,
    nearFlush,
    nan,
    plusInf,
    minusInf,
    squareWithBadSamples,
    noise,
    numKinds
};

// Fills one channel of a block with one kind of material.
class Material
{
public:
    explicit Material (std::uint32_t seed)
        : random (seed)
    {
    }

    void fill (float* out, int n, Kind kind, double sampleRate)
    {
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        const double frequency = 20.0 + 4980.0 * std::abs (unit (random));
        const double level = random() % 4 == 0 ? (unit (random) < 0.0 ? -1.0 : 1.0) : unit (random);

        for (int i = 0; i < n; ++i)
        {
            phase += frequency / sampleRate;
            phase -= std::floor (phase);
            const float square = phase < 0.5 ? 1.0f : -1.0f;

            switch (kind)
            {
                case Kind::silence:
                    out[i] = 0.0f;
                    break;
                case Kind::square:
                    out[i] = square;
                    break;
                case Kind::dc:
                    out[i] = static_cast<float> (level);
                    break;
                case Kind::nearFlush:
                {
                    // Either side of 1e-8, with the odd subnormal float.
                    const double magnitude = random() % 16 == 0 ? 1e-40 : 1e-8 * (1.0 + 0.5 * unit (random));
                    out[i] = static_cast<float> (unit (random) < 0.0 ? -magnitude : magnitude);
                    break;
                }
                case Kind::nan:
                    out[i] = std::numeric_limits<float>::quiet_NaN();
                    break;
                case Kind::plusInf:
                    out[i] = std::numeric_limits<float>::infinity();
                    break;
                case Kind::minusInf:
                    out[i] = -std::numeric_limits<float>::infinity();
                    break;
                case Kind::squareWithBadSamples:
                {
                    const auto pick = random() % 10;
                    out[i] = pick == 0   ? std::numeric_limits<float>::quiet_NaN()
                             : pick == 1 ? std::numeric_limits<float>::infinity() * (square)
                                         : square;
                    break;
                }
                case Kind::noise:
                case Kind::numKinds:
                    out[i] = static_cast<float> (unit (random));
                    break;
            }
        }
    }

    std::mt19937& rng() { return random; }

private:
    std::mt19937 random;
    double phase = 0.0;
};

void setParameters (MurkwellAudioProcessor& p, bool bottomOn, bool warmOn, float bottom, float warm)
{
    p.enableBottom->setValueNotifyingHost (bottomOn ? 1.0f : 0.0f);
    p.enableWarm->setValueNotifyingHost (warmOn ? 1.0f : 0.0f);
    p.bottom->setValueNotifyingHost (p.bottom->convertTo0to1 (bottom));
    p.warm->setValueNotifyingHost (p.warm->convertTo0to1 (warm));
}

std::unique_ptr<MurkwellAudioProcessor> preparedProcessor (int channels, double sampleRate, int block)
{
    auto p = std::make_unique<MurkwellAudioProcessor>();
    EXPECT_TRUE (p->setBusesLayout (BusLayouts::matching (channels)));
    p->setRateAndBufferSizeDetails (sampleRate, block);
    p->prepareToPlay (sampleRate, block);
    return p;
}

enum class RateChanges
{
    none,
    prepared,
    preparedOrNot
};

struct ChaosResult
{
    double worstRatio = 0.0; // worst |out| / (largest recent |in|) where that is above 1e-3
    long framesProcessed = 0;
    int unpreparedChanges = 0;
    int preparedChanges = 0;
};

// Drives a processor through a fixed-seed sequence of hostile calls, checking every
// output sample against the bound.
class Chaos
{
public:
    Chaos (MurkwellAudioProcessor& processorToUse, int numChannels, std::uint32_t seed)
        : p (processorToUse)
        , channels (numChannels)
        , material (seed)
        , random (material.rng())
    {
    }

    void run (int calls, RateChanges rateChanges)
    {
        for (int call = 0; call < calls && ! testing::Test::HasFatalFailure(); ++call)
        {
            const auto event = random() % 20;
            if (event == 0 && rateChanges != RateChanges::none)
                changeRate (true);
            else if (event == 1 && rateChanges == RateChanges::preparedOrNot)
                changeRate (false);
            else if (event == 2)
                setParameters (p, random() % 2 == 0, random() % 2 == 0, static_cast<float> (unit (random)),
                               static_cast<float> (unit (random)));

            processOneCall();
        }
    }

    void changeRate (bool prepare)
    {
        const double newRate =
            random() % 3 == 0 ? 8000.0 + 376000.0 * unit (random) : commonRates[random() % std::size (commonRates)];
        if (prepare)
        {
            const int announced = 1 + static_cast<int> (random() % 8192);
            p.setRateAndBufferSizeDetails (newRate, announced);
            p.prepareToPlay (newRate, announced);
            ++result.preparedChanges;
        }
        else
        {
            p.setRateAndBufferSizeDetails (newRate, p.getBlockSize());
            ++result.unpreparedChanges;
        }
    }

    ChaosResult result;

private:
    void processOneCall()
    {
        const double rate = p.getSampleRate();

        // Mostly arbitrary sizes, with the edges well represented.
        const auto sizePick = random() % 8;
        const int n = sizePick == 0   ? 0
                      : sizePick == 1 ? 1 + static_cast<int> (random() % 3)
                      : sizePick == 2 ? 8192
                                      : static_cast<int> (random() % 8193);

        buffer.setSize (channels, n, false, false, true);
        const auto numKinds = static_cast<unsigned> (Kind::numKinds);
        const auto leftKind = static_cast<Kind> (random() % numKinds);
        const auto rightKind = random() % 3 == 0 ? static_cast<Kind> (random() % numKinds) : leftKind;
        for (int ch = 0; ch < channels; ++ch)
            material.fill (buffer.getWritePointer (ch), n, ch == 0 ? leftKind : rightKind, rate);

        recentPeaks.resize (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            double magnitude = 0.0;
            for (int ch = 0; ch < channels; ++ch)
                magnitude = std::max (magnitude, usableMagnitude (buffer.getSample (ch, i)));
            recent.push (magnitude, rate);
            recentPeaks[static_cast<std::size_t> (i)] = recent.get();
        }

        p.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
        {
            const double peak = recentPeaks[static_cast<std::size_t> (i)];
            for (int ch = 0; ch < channels; ++ch)
            {
                const float y = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y)) << "frame " << result.framesProcessed + i << " channel " << ch;
                ASSERT_LE (std::abs (y), boundFactor * peak + boundFloor)
                    << "frame " << result.framesProcessed + i << " channel " << ch << " at " << rate
                    << " Hz, recent peak " << peak;
                if (peak > 1e-3)
                    result.worstRatio = std::max (result.worstRatio, std::abs (y) / peak);
            }
        }

        result.framesProcessed += n;
    }

    MurkwellAudioProcessor& p;
    const int channels;
    Material material;
    std::mt19937& random;
    std::uniform_real_distribution<double> unit{ 0.0, 1.0 };
    RecentPeak recent;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer{ 2, 8192 };
    std::vector<double> recentPeaks;
};

// Feeds a processor a stretch of ordinary music, cut into the given block sizes.
std::vector<float> playMusic (MurkwellAudioProcessor& p, int channels, const std::vector<int>& blocks)
{
    const double rate = p.getSampleRate();
    int total = 0;
    for (const int n : blocks)
        total += n;
    const auto music = makeMusicLikeSignal (rate, total / rate + 0.01, 7);

    std::vector<float> out;
    juce::MidiBuffer midi;
    std::size_t position = 0;
    for (const int n : blocks)
    {
        juce::AudioBuffer<float> buffer (channels, n);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, static_cast<float> (music.left[position + static_cast<std::size_t> (i)]));
            if (channels > 1)
                buffer.setSample (1, i, static_cast<float> (music.right[position + static_cast<std::size_t> (i)]));
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                out.push_back (buffer.getSample (ch, i));
        position += static_cast<std::size_t> (n);
    }
    return out;
}

// How far a stressed instance is from a fresh one at the same rate and settings,
// once both have had 2 s of the same music in the same (odd) block sizes: the
// largest difference over the last half second.
double differenceFromFreshInstance (MurkwellAudioProcessor& stressed, int channels, std::uint32_t seed)
{
    const double rate = stressed.getSampleRate();
    auto fresh = preparedProcessor (channels, rate, stressed.getBlockSize());
    setParameters (*fresh, stressed.enableBottom->get(), stressed.enableWarm->get(), stressed.bottom->get(),
                   stressed.warm->get());

    std::mt19937 random (seed);
    std::vector<int> blocks;
    for (int total = 0; total < static_cast<int> (2.0 * rate);)
    {
        blocks.push_back (static_cast<int> (random() % 4097));
        total += blocks.back();
    }

    const auto stressedOut = playMusic (stressed, channels, blocks);
    const auto freshOut = playMusic (*fresh, channels, blocks);

    const auto tail = static_cast<std::size_t> (0.5 * rate) * static_cast<std::size_t> (channels);
    double worst = 0.0;
    for (std::size_t i = stressedOut.size() - tail; i < stressedOut.size(); ++i)
        worst = std::max (worst, static_cast<double> (std::abs (stressedOut[i] - freshOut[i])));
    return worst;
}

struct ChaosCase
{
    const char* name;
    int channels;
    RateChanges rateChanges;
    std::uint32_t seed;
};

const ChaosCase chaosCases[] = {
    { "StereoFixedRate", 2, RateChanges::none, 5 },
    { "StereoPreparedRateChanges", 2, RateChanges::prepared, 11 },
    { "StereoAnyRateChanges", 2, RateChanges::preparedOrNot, 23 },
    { "MonoAnyRateChanges", 1, RateChanges::preparedOrNot, 37 },
};

void PrintTo (const ChaosCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioStress : public testing::TestWithParam<ChaosCase>
{
};

std::string chaosCaseName (const testing::TestParamInfo<ChaosCase>& param)
{
    return param.param.name;
}
} // namespace

// Every output sample finite and within the bound above. Then, once the hostile
// input stops, the stressed instance must sound like a fresh one: after 2 s of the
// same music (the 400 ms level window refilled, the 250 and 350 ms followers down to
// 1e-16 of where they were), the last half second must match within -120 dB. The
// run ends with a prepared rate change followed by more hostile blocks at that rate,
// so what is compared is the recovery from bad input, not from the rate change.
TEST_P (AudioStress, StaysFiniteBoundedAndRecovers)
{
    const auto& c = GetParam();
    auto stressed = preparedProcessor (c.channels, 48000.0, 512);
    setParameters (*stressed, true, true, 1.0f, 1.0f);

    Chaos chaos (*stressed, c.channels, c.seed);
    chaos.run (500, c.rateChanges);
    if (c.rateChanges != RateChanges::none)
        chaos.changeRate (true);
    chaos.run (100, RateChanges::none);
    if (HasFatalFailure())
        return;

    const auto& r = chaos.result;
    std::printf ("[ %s ] %ld frames, %d prepared and %d unprepared rate changes; worst |out| / recent peak %.3f\n",
                 c.name, r.framesProcessed, r.preparedChanges, r.unpreparedChanges, r.worstRatio);
    if (c.rateChanges == RateChanges::preparedOrNot)
    {
        EXPECT_GT (r.unpreparedChanges, 0);
    }

    const double difference = differenceFromFreshInstance (*stressed, c.channels, c.seed + 1);
    std::printf ("[ %s ] at %.0f Hz, largest difference from a fresh instance %.3g\n", c.name,
                 stressed->getSampleRate(), difference);
    EXPECT_LE (difference, 1e-6) << "at " << stressed->getSampleRate() << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Hostile, AudioStress, testing::ValuesIn (chaosCases), chaosCaseName);

// A rate change without prepareToPlay rebuilds the level window empty; its running
// sum must start again with it, or the stale sum would stay in the 400 ms RMS for
// good and the release timing (and with it the output, by up to about -43 dBFS on
// this material) would never return to that of a fresh instance.
TEST (AudioStressRecovery, SettlesAfterRateChangeWithoutPrepare)
{
    auto stressed = preparedProcessor (2, 48000.0, 512);
    setParameters (*stressed, true, true, 1.0f, 1.0f);
    playMusic (*stressed, 2, std::vector<int> (94, 512)); // about a second of music at 48 kHz

    stressed->setRateAndBufferSizeDetails (44100.0, 512);
    EXPECT_LE (differenceFromFreshInstance (*stressed, 2, 3), 1e-6);
}
// Samples that cannot be used (NaN, infinities) and magnitudes under the flush level
// enter as silence: at any rate, a block of them leaves the output and the state
// exactly as a block of zeros would.
TEST (AudioStressInput, UnusableSamplesActAsSilence)
{
    struct Case
    {
        const char* name;
        float value;
    };
    const Case cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+Inf", std::numeric_limits<float>::infinity() },
        { "-Inf", -std::numeric_limits<float>::infinity() },
        { "just under 1e-8", 0.99e-8f },
        { "minus just under 1e-8", -0.99e-8f },
        { "subnormal", std::numeric_limits<float>::denorm_min() },
    };

    for (const double rate : { 8000.0, 44100.0, 384000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            auto withBad = preparedProcessor (2, rate, 1024);
            auto withZeros = preparedProcessor (2, rate, 1024);
            setParameters (*withBad, true, true, 0.8f, 0.6f);
            setParameters (*withZeros, true, true, 0.8f, 0.6f);

            // Music, then the unusable stretch, then music again.
            const std::vector<int> blocks{ 1024, 777, 1024 };
            const auto music = makeMusicLikeSignal (rate, 3000.0 / rate + 0.01, 3);
            juce::MidiBuffer midi;
            std::size_t position = 0;
            for (std::size_t b = 0; b < blocks.size(); ++b)
            {
                juce::AudioBuffer<float> a (2, blocks[b]), z (2, blocks[b]);
                for (int i = 0; i < blocks[b]; ++i)
                {
                    const auto at = position + static_cast<std::size_t> (i);
                    const bool bad = b == 1;
                    a.setSample (0, i, bad ? c.value : static_cast<float> (music.left[at]));
                    a.setSample (1, i, bad ? c.value : static_cast<float> (music.right[at]));
                    z.setSample (0, i, bad ? 0.0f : static_cast<float> (music.left[at]));
                    z.setSample (1, i, bad ? 0.0f : static_cast<float> (music.right[at]));
                }
                withBad->processBlock (a, midi);
                withZeros->processBlock (z, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blocks[b]; ++i)
                        ASSERT_EQ (a.getSample (ch, i), z.getSample (ch, i)) << "block " << b << " sample " << i;
                position += static_cast<std::size_t> (blocks[b]);
            }
        }
    }
}
