#pragma once

#include <juce_core/juce_core.h>

#include "dsp/Iir.h"

// The compact description of the current filter that crosses from the processor to the editor,
// which evaluates it on its display grid to draw the filter curve.
//
// As a juce::var it is an array of seven elements: freq, order, floor, sample rate (doubles),
// the dynamic switch (bool), the dynamic gain (double) and the band-pass coefficients as an array
// b0, b1, b2, c1, c2 (a0 is always 1 and not sent).
struct FilterModel
{
    double freq = 10.0;      // cutoff in Hz
    double order = 6.0;      // fractional Butterworth order of the design
    double floor = 0.0;      // linear floor: 0 removes everything below the cutoff, 1 nothing
    double sampleRate = 0.0; // Hz
    bool dynamicOn = false;
    double dynamicGain = 0.0;
    Biquad<double> bandPass; // the dynamic mode's band-pass at the cutoff; state always zero

    juce::var toVar() const;

    // Reads what the var carries and keeps everything else: a var that is not an array changes
    // nothing, a short array only the leading fields, and the coefficients change only when
    // element 6 is an array (and then only the coefficients it holds). The editor keeps its last
    // model when the processor sends nothing new, so a partial message must never wipe fields.
    void fromVar (const juce::var& v);

    // The display magnitude at frequency f (Hz): the fractional-order Butterworth high-pass with
    // its floor, times the dynamic bump (the band-pass magnitude scaled by the current gain)
    // while the dynamic mode is on. Not a number when freq is 0, or with the dynamic mode on
    // when the sample rate is 0.
    double filterMagnitudeModel (double f) const;
};

// The band-pass coefficients as a var array b0, b1, b2, c1, c2.
juce::var packBiquad (const Biquad<double>& biquad);
// The inverse: only an array is read; each coefficient it holds is taken, the others stay, and
// a0 becomes 1. A var that is not an array leaves the biquad unchanged.
void unpackBiquad (const juce::var& v, Biquad<double>& biquad);
