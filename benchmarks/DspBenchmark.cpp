// Time per stereo frame at 48 kHz: the optimised core frame by frame and in blocks
// of 512 and of 32 (on every math path the processor runs) against the literal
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

// Blocks as the processor hands them over, with per-frame amounts, on every math
// path this processor runs: the C++ library's exp and log one value at a time (what
// a build with MURKWELL_PORTABLE_MATH gets), and the core's own at two lanes (every
// processor, NEON on Apple silicon), four (AVX2) and eight (AVX-512). Every
// platform builds the same paths; the processor decides which it may use.
void processBlocks (benchmark::State& state, bool moving, CDSP::MathPath path, int blockFrames)
{
    FlushDenormals ftz;
    auto core = std::make_unique<CDSP>();
    core->setMathPath (path);
    core->reset (sampleRate, blockFrames);
    const auto& s = material();
    const auto frames = static_cast<std::size_t> (blockFrames);
    const std::size_t n = s.left.size() / frames * frames;
    std::vector<double> bottom (frames, 0.6), warm (frames, 0.4), outL (frames), outR (frames);
    const std::unique_ptr<bool[]> on (new bool[frames]);
    std::fill (on.get(), on.get() + frames, true);
    std::size_t i = 0;
    double b = 0.6, w = 0.4;
    double sink = 0.0;

    for (auto _ : state)
    {
        if (moving)
            for (std::size_t k = 0; k < frames; ++k)
            {
                b = b >= 1.0 ? 0.0 : b + 0.0001;
                w = w <= 0.0 ? 1.0 : w - 0.0001;
                bottom[k] = b;
                warm[k] = w;
            }
        core->ProcessBlock (&s.left[i], &s.right[i], outL.data(), outR.data(), blockFrames, sampleRate, bottom.data(),
                            warm.data(), on.get(), on.get(), false);
        sink += outL[0] + outR[frames - 1];
        i += frames;
        if (i == n)
            i = 0;
    }
    benchmark::DoNotOptimize (sink);
    state.SetItemsProcessed (state.iterations() * blockFrames);
}

const char* const pathNames[] = { "scalar", "two-lane", "four-lane", "eight-lane" };
constexpr int blockSizes[] = { 512, 32 };

std::string blockBenchmarkName (bool moving, int path, int blockFrames)
{
    return std::string (moving ? "blockMoving" : "blockStatic") + "/" + pathNames[path] + "/" +
           std::to_string (blockFrames);
}

void registerBlockBenchmarks()
{
    for (const bool moving : { false, true })
        for (int path = 0; path <= static_cast<int> (CDSP::widestMathPath()); ++path)
            for (const int blockFrames : blockSizes)
                benchmark::RegisterBenchmark (
                    blockBenchmarkName (moving, path, blockFrames).c_str(),
                    [moving, path, blockFrames] (benchmark::State& state)
                    { processBlocks (state, moving, static_cast<CDSP::MathPath> (path), blockFrames); })
                    ->MinTime (1.0);
}

BENCHMARK (literalStatic)->MinTime (1.0);
BENCHMARK (coreStatic)->MinTime (1.0);
BENCHMARK (literalMoving)->MinTime (1.0);
BENCHMARK (coreMoving)->MinTime (1.0);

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
    registerBlockBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    // Time per stereo frame of each benchmark that ran (a block counts its frames).
    auto perFrame = [&reporter] (const std::string& name, double frames) -> double
    {
        const auto found = reporter.nsPerFrame.find (name + "/min_time:1.000");
        return found == reporter.nsPerFrame.end() ? -1.0 : found->second / frames;
    };
    std::printf ("\nns per stereo frame at 48 kHz, and the speed-up over the literal formulas (widest math of "
                 "this processor: %s; targets: 10x in blocks of 512, 8x in blocks of 32):\n",
                 pathNames[static_cast<int> (CDSP::widestMathPath())]);
    for (const bool moving : { false, true })
    {
        const double literal = perFrame (moving ? "literalMoving" : "literalStatic", 1.0);
        if (literal <= 0.0)
            continue;
        std::printf ("  %s amounts: literal %.1f\n", moving ? "moving" : "static", literal);
        const double frames = perFrame (moving ? "coreMoving" : "coreStatic", 1.0);
        if (frames > 0.0)
            std::printf ("    %-22s %6.1f  speed-up %5.2fx\n", "frame by frame", frames, literal / frames);
        for (int path = 0; path <= static_cast<int> (CDSP::widestMathPath()); ++path)
            for (const int blockFrames : blockSizes)
            {
                const double ns = perFrame (blockBenchmarkName (moving, path, blockFrames), blockFrames);
                if (ns > 0.0)
                    std::printf ("    %-10s blocks of %-3d %6.1f  speed-up %5.2fx\n", pathNames[path], blockFrames, ns,
                                 literal / ns);
            }
    }
    benchmark::Shutdown();
    return 0;
}
