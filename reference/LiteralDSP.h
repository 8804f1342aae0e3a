#pragma once

#include <vector>

// The core's algorithm written out the slow, obvious way: every coefficient, time
// constant and gain recomputed for every sample exactly as the formulas read. It
// is the yardstick for the optimised CDSP: tests require equal outputs within
// 1e-12 and the benchmark measures the speed-up against it.
struct LiteralDSP
{
    double env[2][8]{};
    double a0[32]{}, a1[32]{}, a2[32]{}, b0[32]{}, b1[32]{}, b2[32]{};
    double x1[32][8]{}, x2[32][8]{}, y1[32][8]{}, y2[32][8]{};
    double rmsSum = 0.0;
    int rmsIndex = 0;
    std::vector<double> rmsWindow;
    double windowRate = 0.0;

    void DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate, double bottom, double warm,
                    bool enableBottom, bool enableWarm, bool mono);

    double comp2 (int slot, double inA, double inB, double sampleRate, double attackMs, double* outA, double* outB,
                  double releaseMs, double thresholdDb, double ratio, double kneeDb, bool mono);
};
