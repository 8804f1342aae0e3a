// Time per stereo frame at 48 kHz: the optimised core against the literal
// formulas, with static amounts and with Bottom and Warm moving every sample.
// Prints the speed-up at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    auto& t = reporter.nsPerFrame;
    if (t.count ("literalStatic/min_time:1.000") && t.count ("coreStatic/min_time:1.000"))
    {
        const double staticRatio = t["literalStatic/min_time:1.000"] / t["coreStatic/min_time:1.000"];
        const double movingRatio = t["literalMoving/min_time:1.000"] / t["coreMoving/min_time:1.000"];
        std::printf ("\nns per stereo frame at 48 kHz:\n");
        std::printf ("  static amounts: literal %.1f, core %.1f, speed-up %.2fx (target 3x)\n",
                     t["literalStatic/min_time:1.000"], t["coreStatic/min_time:1.000"], staticRatio);
        std::printf ("  moving amounts: literal %.1f, core %.1f, speed-up %.2fx (target 2.5x)\n",
                     t["literalMoving/min_time:1.000"], t["coreMoving/min_time:1.000"], movingRatio);
    }
    benchmark::Shutdown();
    return 0;
}
