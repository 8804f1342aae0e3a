// Time per stereo frame at 48 kHz: the optimised core frame by frame and in
// blocks of 512 (widest vector math and the two-lane fallback) against the literal
// formulas, with static amounts and with Bottom and Warm moving every sample.
// Prints the speed-ups at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DSP.h"
#include "FlushDenormals.h"
#include "LiteralDSP.h"
#include "TestSignals.h"

namespace
{
constexpr double sampleRate = 48000.0;

const StereoSignal& material()
{
    static const StereoSignal signal = makeMusicLikeSignal (sampleRate, 4.0, 11);
    return signal;
}

template <typename Core>
void processFrames (benchmark::State& state, bool moving)
{
    FlushDenormals ftz;
    auto core = std::make_unique<Core>();
    const auto& s = material();
    const std::size_t n = s.left.size();
    std::size_t i = 0;
    double bottom = 0.6, warm = 0.4;
    double sink = 0.0;

    for (auto _ : state)
    {
        if (moving)
        {
            // Cheap ramps so that both amounts differ on every frame.
            bottom = bottom >= 1.0 ? 0.0 : bottom + 0.0001;
            warm = warm <= 0.0 ? 1.0 : warm - 0.0001;
        }
        double l = 0.0, r = 0.0;
        core->DoProcess (s.left[i], s.right[i], &l, &r, sampleRate, bottom, warm, true, true, false);
        sink += l + r;
        if (++i == n)
            i = 0;
    }
    benchmark::DoNotOptimize (sink);
    state.SetItemsProcessed (state.iterations());
}

void literalStatic (benchmark::State& s)
{
    processFrames<LiteralDSP> (s, false);
}
void coreStatic (benchmark::State& s)
{
    processFrames<CDSP> (s, false);
}
void literalMoving (benchmark::State& s)
{
    processFrames<LiteralDSP> (s, true);
}
void coreMoving (benchmark::State& s)
{
    processFrames<CDSP> (s, true);
}

// Blocks of 512 frames as the processor hands them over, with per-frame amounts.
constexpr int blockFrames = 512;

void processBlocks (benchmark::State& state, bool moving, CDSP::MathPath path)
{
    FlushDenormals ftz;
    auto core = std::make_unique<CDSP>();
    core->setMathPath (path);
    core->reset (sampleRate, blockFrames);
    const auto& s = material();
    const std::size_t n = s.left.size() / blockFrames * blockFrames;
    std::vector<double> bottom (blockFrames, 0.6), warm (blockFrames, 0.4), outL (blockFrames), outR (blockFrames);
    bool on[blockFrames];
    std::fill (on, on + blockFrames, true);
    std::size_t i = 0;
    double b = 0.6, w = 0.4;
    double sink = 0.0;

    for (auto _ : state)
    {
        if (moving)
            for (int k = 0; k < blockFrames; ++k)
            {
                b = b >= 1.0 ? 0.0 : b + 0.0001;
                w = w <= 0.0 ? 1.0 : w - 0.0001;
                bottom[static_cast<std::size_t> (k)] = b;
                warm[static_cast<std::size_t> (k)] = w;
            }
        core->ProcessBlock (&s.left[i], &s.right[i], outL.data(), outR.data(), blockFrames, sampleRate, bottom.data(),
                            warm.data(), on, on, false);
        sink += outL[0] + outR[blockFrames - 1];
        i += blockFrames;
        if (i == n)
            i = 0;
    }
    benchmark::DoNotOptimize (sink);
    state.SetItemsProcessed (state.iterations() * blockFrames);
}

void blockStatic (benchmark::State& s)
{
    processBlocks (s, false, CDSP::widestMathPath());
}
void blockMoving (benchmark::State& s)
{
    processBlocks (s, true, CDSP::widestMathPath());
}
void blockStaticTwoLane (benchmark::State& s)
{
    processBlocks (s, false, CDSP::MathPath::twoLane);
}
void blockMovingTwoLane (benchmark::State& s)
{
    processBlocks (s, true, CDSP::MathPath::twoLane);
}

BENCHMARK (literalStatic)->MinTime (1.0);
BENCHMARK (coreStatic)->MinTime (1.0);
BENCHMARK (literalMoving)->MinTime (1.0);
BENCHMARK (coreMoving)->MinTime (1.0);
BENCHMARK (blockStatic)->MinTime (1.0);
BENCHMARK (blockMoving)->MinTime (1.0);
BENCHMARK (blockStaticTwoLane)->MinTime (1.0);
BENCHMARK (blockMovingTwoLane)->MinTime (1.0);

// Keeps each run's time per frame so the ratios can be printed afterwards.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            nsPerFrame[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> nsPerFrame;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    // Time per stereo frame of each benchmark that ran (a block counts its frames).
    auto perFrame = [&reporter] (const std::string& name, double frames) -> double
    {
        const auto found = reporter.nsPerFrame.find (name + "/min_time:1.000");
        return found == reporter.nsPerFrame.end() ? -1.0 : found->second / frames;
    };
    const char* pathNames[] = { "scalar", "two-lane", "four-lane", "eight-lane" };
    std::printf ("\nns per stereo frame at 48 kHz (block path: blocks of %d, widest math %s):\n", blockFrames,
                 pathNames[static_cast<int> (CDSP::widestMathPath())]);
    for (const char* amounts : { "Static", "Moving" })
    {
        const double literal = perFrame (std::string ("literal") + amounts, 1.0);
        if (literal <= 0.0)
            continue;
        const struct
        {
            const char* name;
            std::string benchmark;
            double frames;
            const char* target;
        } cores[] = {
            { "frames", std::string ("core") + amounts, 1.0, "" },
            { "blocks", std::string ("block") + amounts, blockFrames,
              amounts[0] == 'S' ? " (target 6x)" : " (target 5x)" },
            { "blocks, two-lane", std::string ("block") + amounts + "TwoLane", blockFrames, "" },
        };
        std::printf ("  %s amounts: literal %.1f\n", amounts[0] == 'S' ? "static" : "moving", literal);
        for (const auto& core : cores)
        {
            const double ns = perFrame (core.benchmark, core.frames);
            if (ns > 0.0)
                std::printf ("    %-17s %6.1f  speed-up %5.2fx%s\n", core.name, ns, literal / ns, core.target);
        }
    }
    benchmark::Shutdown();
    return 0;
}
