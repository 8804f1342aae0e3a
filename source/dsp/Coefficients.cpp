/*
 * Computes the core's coefficients that change only with the sample rate or the Bottom and Warm
 * amounts: the four filter sections, the follower time constants and the two boost gains.
 * prepareRate fills the fixed sections and the rate-dependent half of the low-pass, then marks
 * Bottom as unknown so that the next setAmounts rebuilds the low-pass resonance. setAmounts must
 * therefore follow every prepareRate.
 */
#include "VectorMath.h"

using namespace murkwell::core;

// What depends only on the sample rate and the two amounts: the filters'
// coefficients, the follower time constants and the amounts' boosts, computed
// when they change.
namespace
{
struct Biquad
{
    double b0, b1, b2, a0, a1, a2;
};

Biquad bandPass (double sampleRate, double frequency, double widthFactor)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double c = std::cos (w);
    const double s = std::sin (w);
    // With b0 = alpha and b1 = 0 the band-pass has unity gain at its centre frequency once divided
    // by a0.
    const double alpha = s * std::sinh (widthFactor * w / s);
    return { alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}

Biquad highPass800 (double sampleRate)
{
    const double w = 2.0 * pi * 800.0 / sampleRate;
    const double c = std::cos (w);
    const double s = std::sin (w);
    // Dividing by 1.414 is dividing by 2Q with Q = 0.707.
    const double alpha = s / 1.414;
    return { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}
} // namespace

void CDSP::prepareRate (double sampleRate)
{
    rate.sampleRate = sampleRate;

    const double w = 2.0 * pi * 150.0 / sampleRate;
    rate.lpCos = std::cos (w);
    rate.lpSin = std::sin (w);
    b0[LP] = (1.0 - rate.lpCos) / 2.0;
    b1[LP] = 1.0 - rate.lpCos;
    b2[LP] = (1.0 - rate.lpCos) / 2.0;
    a1[LP] = -2.0 * rate.lpCos;

    const Biquad fixed[] = { bandPass (sampleRate, 56.0, subWidthFactor),
                             bandPass (sampleRate, 284.0, lowMidWidthFactor), highPass800 (sampleRate) };
    // Assumes the three fixed sections follow SUB in the order of `fixed`.
    for (int i = 0; i < 3; ++i)
    {
        const int section = SUB + i;
        b0[section] = fixed[i].b0;
        b1[section] = fixed[i].b1;
        b2[section] = fixed[i].b2;
        a0[section] = fixed[i].a0;
        a1[section] = fixed[i].a1;
        a2[section] = fixed[i].a2;
    }

    // At 48 kHz, 15 ms is 720 samples, so the coefficient is exp(-4.605/720), about 0.9936.
    rate.tcAttack15 = timeConstant (15.0, sampleRate);
    rate.tcAttack60 = timeConstant (60.0, sampleRate);
    rate.tcBandRise = rate.tcAttack60;
    rate.tcBandFall = timeConstant (250.0, sampleRate);
    rate.tcRelease350 = timeConstant (350.0, sampleRate);

    amounts.bottom = -1.0; // the low-pass depends on both the rate and Bottom
}

void CDSP::setLowPassResonance (double bottom)
{
    // Bottom 0 gives Q 0.707 and Bottom 1 gives 1.007; only a0 and a2 depend on Q.
    const double q = 0.707 + 0.3 * bottom;
    const double alpha = rate.lpSin / (2.0 * q);
    a0[LP] = 1.0 + alpha;
    a2[LP] = 1.0 - alpha;
}

void CDSP::setAmounts (double bottom, double warm)
{
    if (bottom != amounts.bottom)
        setLowPassResonance (bottom);

    // Both boosts, 0 to +4.5 dB, in one go.
    const Pair gains = expPair (Pair{ 4.5 * bottom, 4.5 * warm } / 20.0 * ln10);
    amounts = { bottom, warm, gains[0], gains[1] };
}
