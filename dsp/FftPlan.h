#pragma once

// The compiled form of an FFT setup: the complex passes each lane runs, where their twiddles
// lie, and the kernels of the instruction set chosen for the size.

struct FftStage
{
    int radix;
    int ns;        // product of the radices of the passes before this one
    int twOffset;  // (radix - 1) * ns complex twiddles, for each i < ns and r = 1 .. radix-1
};

struct FftPlan
{
    int lanes = 1;
    int half = 0;        // P: complex points per lane (real kind) or n (complex kind)
    int stageCount = 0;
    FftStage stages[40] {};
    int postOffset = 0;  // W_M^q, q = 0 .. P/2 (M = 2P)
    int finalOffset = 0; // W_n^{jq}, q = 0 .. P, j = 1 .. L-1
    // The same twiddles for the vector form of the final pass, real and imaginary parts apart so
    // that L consecutive q load as one vector (offsets in doubles):
    int splitOffset = 0; // Re W_M^q for q = 0 .. P/2, then Im W_M^q
    int mergeOffset = 0; // per j = 1 .. L-1: Re, Im of W_n^{jq}, then Re, Im of W_n^{j(P-q)}, q = 0 .. P
    void (*realForward) (const FftPlan&, const double* tw, const double* in, double* out, double* work, bool ordered) = nullptr;
    void (*realBackward) (const FftPlan&, const double* tw, const double* in, double* out, double* work, bool ordered) = nullptr;
};

