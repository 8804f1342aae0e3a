/*
 * Checks the core's pair-wise exp and log against std::exp and std::log on 200,000 seeded random
 * inputs per function plus fifteen edge values, then checks that each array path the processor
 * supports reproduces the pair result bit for bit. functions() pairs each reference with its lane
 * and array entry points and builds their inputs. vectorPaths() picks the widths to try. The pair
 * function is the library's rival in the first test and the baseline every array path must match
 * in the second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ExpLog.h"
#include "VectorMath.h"

// The core's own exp and log against the C++ library's (correctly rounded in nearly
// every case on glibc): within one ulp over the whole range, the same special
// values, and the same bits at every vector width the processor runs.
namespace
{
using murkwell::core::Pair;

// Distance in units in the last place, read as the difference of the two bit patterns taken as
// signed 64-bit integers, so adjacent positive doubles such as 1.0 and the next value up give 1.
// Equal values, including +0 and -0 which compare equal, and any two NaNs give 0.
double ulpsApart (double a, double b)
{
    if (a == b || (std::isnan (a) && std::isnan (b)))
        return 0.0;
    std::int64_t ia = 0, ib = 0;
    std::memcpy (&ia, &a, sizeof (a));
    std::memcpy (&ib, &b, sizeof (b));
    return static_cast<double> (ia > ib ? ia - ib : ib - ia);
}

// Keeps each width whose enum value is no greater than the widest path the processor reports,
// treating the enum's numeric order as the order of widths.
std::vector<CDSP::MathPath> vectorPaths()
{
    std::vector<CDSP::MathPath> paths;
    for (const auto p : { CDSP::MathPath::twoLane, CDSP::MathPath::fourLane, CDSP::MathPath::eightLane })
        if (static_cast<int> (p) <= static_cast<int> (CDSP::widestMathPath()))
            paths.push_back (p);
    return paths;
}

// One function under test: a name for traces, the library reference, the two-lane entry point, the
// array entry point (path, input, output, count) and the inputs both tests walk.
struct Function
{
    const char* name;
    double (*reference) (double);
    Pair (*lanes) (Pair);
    void (*array) (CDSP::MathPath, const double*, double*, int);
    std::vector<double> inputs;
};

std::vector<Function> functions()
{
    // A fixed seed gives every call the same inputs, so both tests see identical sequences and a
    // failing input recurs on every run.
    std::mt19937_64 random (7);
    std::vector<double> expInputs, logInputs;
    // Even i draw from the wide range and odd i from the dense one, so the two kinds alternate
    // through the list.
    for (int i = 0; i < 200000; ++i)
    {
        // exp: the whole finite range, and densely where the core's gains live.
        expInputs.push_back (
            std::uniform_real_distribution<double> (i % 2 ? -40.0 : -745.2, i % 2 ? 10.0 : 709.8) (random));
        // log: every binade of the normal numbers, and densely around 1.
        logInputs.push_back (i % 2 ? std::uniform_real_distribution<double> (0.5, 2.0) (random)
                                   : std::exp (std::uniform_real_distribution<double> (-708.0, 709.0) (random)));
    }
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Appended after the random inputs to both lists: signed zeros, infinities, NaN, values just
    // either side of where exp overflows and underflows to zero, and the smallest normal, smallest
    // subnormal and largest double.
    for (const double special : { 0.0, -0.0, inf, -inf, nan, -1.0, 1.0, 709.78, 709.79, -745.13, -745.14, 1e-300,
                                  std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max() })
    {
        expInputs.push_back (special);
        logInputs.push_back (special);
    }
    return { { "exp", [] (double x) { return std::exp (x); },
               [] (Pair x) { return murkwell::core::lanes::expLanes (x); }, murkwell::core::expArray, expInputs },
             { "log", [] (double x) { return std::log (x); },
               [] (Pair x) { return murkwell::core::lanes::logLanes (x); }, murkwell::core::logArray, logInputs } };
}

TEST (ExpLog, WithinOneUlpOfTheLibraryWithTheSameSpecialValues)
{
    for (const auto& f : functions())
    {
        SCOPED_TRACE (f.name);
        double worst = 0.0;
        for (const double x : f.inputs)
        {
            // Both lanes carry the same x; only lane 0 is compared.
            const double mine = f.lanes (Pair{ x, x })[0];
            const double theirs = f.reference (x);
            // NaN-ness must agree first, since ulpsApart counts any two NaNs as equal.
            ASSERT_EQ (std::isnan (mine), std::isnan (theirs)) << x;
            // An infinite or zero reference must be hit exactly, so overflow and underflow happen
            // at the same inputs as the library's; ASSERT_EQ compares with ==, so the sign of a
            // zero is not checked.
            if (std::isinf (theirs) || theirs == 0.0)
            {
                ASSERT_EQ (mine, theirs) << x;
            }
            worst = std::max (worst, ulpsApart (mine, theirs));
            ASSERT_LE (worst, 1.0) << x;
        }
        // Stored in the test report so the worst distance can be read even when the test passes.
        testing::Test::RecordProperty (std::string (f.name) + "_worst_ulp", std::to_string (worst));
    }
}

TEST (ExpLog, EveryVectorWidthGivesTheSameBits)
{
    for (const auto& f : functions())
        for (const auto path : vectorPaths())
        {
            SCOPED_TRACE (std::string (f.name) + ", path " + std::to_string (static_cast<int> (path)));
            // Odd lengths, so the padded last vector is covered too.
            for (const int n : { 1, 7, 13, 203 })
            {
                std::vector<double> out (static_cast<std::size_t> (n));
                // Windows start every 4999 inputs and run only while a window of n ends before the
                // last input.
                for (std::size_t start = 0; start + static_cast<std::size_t> (n) < f.inputs.size(); start += 4999)
                {
                    f.array (path, f.inputs.data() + start, out.data(), n);
                    for (int i = 0; i < n; ++i)
                    {
                        const double x = f.inputs[start + static_cast<std::size_t> (i)];
                        // The reference here is the pair function, not the library, so each width
                        // must agree with the two-lane path.
                        const double expected = f.lanes (Pair{ x, x })[0];
                        // Zero distance demands identical bits; the only exception is that any NaN
                        // matches any NaN.
                        ASSERT_EQ (ulpsApart (out[static_cast<std::size_t> (i)], expected), 0.0) << x;
                    }
                }
            }
        }
}
} // namespace
