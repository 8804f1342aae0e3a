/*
 * Runs the program's per-sample processing in its plainest form, recomputing every coefficient and
 * time constant on each DoProcess call. DoProcess sends the raw stereo input through four parallel
 * biquads, keeps a 400 ms window of squared low-band peaks and two band detectors, then passes
 * boosted bands through comp2 stages. comp2 keeps its detector levels in env by slot, so each
 * stage needs its own slot and state carries across calls. The output is the input minus the low
 * band, ducked by the bus stage's reduction, plus the compressed bus.
 */
#include "LiteralDSP.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

double dB (double x)
{
    return 20.0 * std::log10 (x);
}

double lin (double d)
{
    // 10^(d/20) through the natural exponential; 6 dB gives about 1.995.
    return std::exp (d / 20.0 * 2.30258509299404568402);
}

double tc (double t, double fs)
{
    // Coefficient of a one-pole follower closing 99 % of the gap in t ms; at 48 kHz and t = 15,
    // exp(-4.605 / 720) ≈ 0.9936.
    return std::exp (-4.605170185988091 / (t * fs * 0.001));
}

double flush (double x)
{
    // Keeps decaying filter memory from lingering at tiny magnitudes.
    return std::abs (x) < 0.00000001 ? 0.0 : x;
}

double peak (double l, double r)
{
    return std::max (std::abs (l), std::abs (r));
}
} // namespace

double LiteralDSP::comp2 (int slot, double inA, double inB, double sampleRate, double attackMs, double* outA,
                          double* outB, double releaseMs, double thresholdDb, double ratio, double kneeDb, bool mono)
{
    const double ka = tc (attackMs, sampleRate);
    const double kr = tc (releaseMs, sampleRate);

    // DoProcess uses slots 2 to 5 here, leaving slots 0 and 1 of env[0] to its band detectors.
    double& eA = env[0][slot];
    double& eB = env[1][slot];
    // Rises with the attack coefficient when the input is above the level, otherwise falls with
    // the release one.
    eA = (eA < std::abs (inA) ? ka : kr) * (eA - std::abs (inA)) + std::abs (inA);
    eB = (eB < std::abs (inB) ? ka : kr) * (eB - std::abs (inB)) + std::abs (inB);

    // Levels under 1e-8 are pinned to -160 dB, which also keeps log10 away from zero.
    const double vA = eA < 0.00000001 ? -160.0 : dB (eA);
    const double vB = eB < 0.00000001 ? -160.0 : dB (eB);

    const double T = thresholdDb, r = ratio, K = kneeDb;
    auto curve = [&] (double v)
    {
        if (v <= T - K)
            return v;
        if (v > T + K)
            return T + (v - T) / r;
        // A quadratic blends the two lines inside the knee; T = 0, K = 10.4, r = 100, v = 0 gives
        // -0.99 × 108.16 / 41.6 ≈ -2.57 dB.
        return v + (1.0 / r - 1.0) * ((v - T + K) * (v - T + K)) / (4.0 * K);
    };

    const double gainA = curve (vA) - vA;
    const double gainB = curve (vB) - vB;
    // The more negative gain wins, so both channels are scaled alike.
    const double g = std::min (gainA, gainB);

    *outA = lin (g) * inA;
    if (! mono)
        *outB = lin (g) * inB;
    // Returned as a positive reduction in dB; outB stays untouched in mono.
    return -g;
}

void LiteralDSP::DoProcess (double inL, double inR, double* outL, double* outR, double fs, double bottom, double warm,
                            bool enableBottom, bool enableWarm, bool mono)
{
    // 400 ms of entries, at least one; 48 kHz gives 19200.
    const int N = std::max (1, static_cast<int> (0.4 * fs));
    if (fs != windowRate)
    {
        windowRate = fs;
        rmsWindow.assign (static_cast<size_t> (N), 0.0);
        rmsSum = 0.0; // a fresh window holds nothing, so neither does its sum
        // rmsIndex keeps its place when it still fits the new length.
        if (rmsIndex >= N)
            rmsIndex = 0;
    }
    else if (rmsWindow.empty())
    {
        rmsWindow.assign (static_cast<size_t> (N), 0.0);
        rmsSum = 0.0;
    }

    const double B = enableBottom ? bottom : 0.0;
    const double W = enableWarm ? warm : 0.0;

    auto omega = [fs] (double f) { return 2.0 * pi * f / fs; };

    struct Coeffs
    {
        double b0, b1, b2, a0, a1, a2;
    };
    Coeffs sec[4];
    {
        const double w = omega (150.0), c = std::cos (w), s = std::sin (w);
        // Full Bottom raises the low-pass Q from 0.707 to 1.007.
        const double Q = 0.707 + 0.3 * B;
        const double alpha = s / (2.0 * Q);
        sec[0] = { (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
    }
    {
        const double w = omega (56.0), c = std::cos (w), s = std::sin (w);
        const double alpha = s * std::sinh (0.3812309493079699 * w / s);
        sec[1] = { alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
    }
    {
        const double w = omega (284.0), c = std::cos (w), s = std::sin (w);
        const double alpha = s * std::sinh (0.8664339756999316 * w / s);
        sec[2] = { alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
    }
    {
        const double w = omega (800.0), c = std::cos (w), s = std::sin (w);
        const double alpha = s / 1.414;
        sec[3] = { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
    }

    double y[4][2];
    const double in[2] = { inL, inR };
    for (int i = 0; i < 4; ++i)
    {
        a0[i] = sec[i].a0, a1[i] = sec[i].a1, a2[i] = sec[i].a2;
        b0[i] = sec[i].b0, b1[i] = sec[i].b1, b2[i] = sec[i].b2;
        for (int ch = 0; ch < 2; ++ch)
        {
            const double x = in[ch];
            const double out = flush (
                (b0[i] * x + b1[i] * x1[i][ch] + b2[i] * x2[i][ch] - a1[i] * y1[i][ch] - a2[i] * y2[i][ch]) / a0[i]);
            x2[i][ch] = x1[i][ch];
            x1[i][ch] = x;
            y2[i][ch] = y1[i][ch];
            y1[i][ch] = out;
            y[i][ch] = out;
        }
    }
    const double LP_L = y[0][0], LP_R = y[0][1], SUB_L = y[1][0], SUB_R = y[1][1];
    const double LOWMID_L = y[2][0], LOWMID_R = y[2][1], HP_L = y[3][0], HP_R = y[3][1];

    const double P = peak (LP_L, LP_R);
    const double old = rmsWindow[static_cast<size_t> (rmsIndex)];
    // Drops the oldest square and adds the newest; the clamp stops rounding from driving the sum
    // negative.
    rmsSum = std::max (0.0, rmsSum - old) + P * P;
    rmsWindow[static_cast<size_t> (rmsIndex)] = P * P;
    rmsIndex = rmsIndex + 1 == N ? 0 : rmsIndex + 1;

    const double hp = peak (HP_L, HP_R);
    // Highs detector on the louder channel of the 800 Hz band: 60 ms rise, 250 ms fall.
    env[0][0] = (env[0][0] < hp ? tc (60.0, fs) : tc (250.0, fs)) * (env[0][0] - hp) + hp;
    const double lm = peak (LOWMID_L, LOWMID_R);
    env[0][1] = (env[0][1] < lm ? tc (60.0, fs) : tc (250.0, fs)) * (env[0][1] - lm) + lm;

    const double rms = std::sqrt (rmsSum / N) + 0.00001;
    const double V = P + 0.00001;
    // Release in ms shared by all stages: 350 while the peak is below the RMS, shorter as the peak
    // grows; twice the RMS gives 1.6 + 174.2 = 175.8 ms.
    const double R = V < rms ? 350.0 : 1.6 + 348.4 * rms / V;

    // Boosts of 0 to +4.5 dB; full Bottom gives about 1.68×.
    const double gB = lin (4.5 * B);
    const double gW = lin (4.5 * W);

    const double TH = env[0][0] == 0.0 ? -160.0 : dB (env[0][0]);
    const double TM = env[0][1] == 0.0 ? -160.0 : dB (env[0][1]);

    // Zeroed because comp2 skips outB in mono, so the right-hand terms add nothing to the bus.
    double o1L = 0, o1R = 0, o2L = 0, o2R = 0, o3L = 0, o3R = 0, o4L = 0, o4R = 0;
    // gB, a linear factor, is added to the dB threshold as it stands.
    comp2 (2, gB * LP_L, gB * LP_R, fs, 15.0, &o1L, &o1R, R, TH + 6.0 + gB, 100.0, 10.4, mono);
    comp2 (3, gB * SUB_L, gB * SUB_R, fs, 60.0, &o2L, &o2R, R, TH + 6.0 + gB, 100.0, 10.4, mono);
    const double G3 = comp2 (4, gW * LOWMID_L, gW * LOWMID_R, fs, 60.0, &o3L, &o3R, R, TM, 100.0, 10.4, mono);
    // lin(G3) cancels stage 3's gain, leaving the boosted low-mid band scaled by 0.6 W.
    const double M = 0.5 * ((o1L + B * o2L + 0.6 * W * lin (G3) * o3L) + (o1R + B * o2R + 0.6 * W * lin (G3) * o3R));
    // The same bus feeds both detectors: 1.5:1 with a 3 dB knee, 5.5 dB above the highs' level.
    const double G4 = comp2 (5, M, M, fs, 15.0, &o4L, &o4R, R, TH + 5.5, 1.5, 3.0, mono);

    // Ducks by a fifth of the bus reduction in dB; 5 dB of reduction gives lin(-1) ≈ 0.891.
    const double duck = lin (-0.2 * G4);
    *outL = (inL - LP_L) * duck + o4L;
    if (! mono)
        *outR = (inR - LP_R) * duck + o4R;
}
