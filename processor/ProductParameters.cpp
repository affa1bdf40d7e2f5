/*
 * Builds the plug-in's parameter objects and names their default snap lists.
 * createProductParameters pushes one object per enum index, in enum order, so a parameter's
 * position in the vector is the index the rest of the plug-in uses. The assert at the end checks
 * that the counts agree. defaultSnapSpec maps the two snapping indices to their constant lists.
 */
#include "processor/ProductParameters.h"

namespace ProductParams
{
juce::String defaultSnapSpec (int index)
{
    switch (index)
    {
        case freq: return defaultFreqSnapSpec;
        case slope: return defaultSlopeSnapSpec;
        // Every other index, including one that is negative or past count, has no snap list.
        default: return {};
    }
}

std::vector<std::unique_ptr<Parameter>> createProductParameters()
{
    const juce::String offOn ("Off|On");
    // The two analyser switches use this combination, so they stay out of history and out of host
    // automation.
    const int hiddenFromHost = Parameter::notInHistory | Parameter::notAutomatable;

    std::vector<std::unique_ptr<Parameter>> params;
    params.reserve (count);
    // Each push must stay at its enum position; inserting one out of order shifts every later
    // index.
    params.push_back (std::make_unique<LowFrequencyParameter> ("freq", "Frequency", 5.0, 50.0, 20.0, ""));
    // This is the only parameter flagged hostBypass, and the processor picks the host's bypass
    // from that flag.
    params.push_back (std::make_unique<BooleanParameter> ("bypass", "Bypass", "", false, offOn, Parameter::hostBypass));
    params.push_back (std::make_unique<BooleanParameter> ("bypassAll", "Bypass All", "", false, offOn, 0));
    params.push_back (std::make_unique<BooleanParameter> ("analyserIn", "Analyser In", "", true, offOn, hiddenFromHost));
    params.push_back (std::make_unique<BooleanParameter> ("analyserOut", "Analyser Out", "", true, offOn, hiddenFromHost));
    params.push_back (std::make_unique<SlopeParameter> ("slope", "Slope", slopeDbMinimum, slopeDbMaximum));
    params.push_back (std::make_unique<Parameter> ("mix", "Mix", "%", 0.0, 100.0, 100.0, 1, "", 0));
    params.push_back (std::make_unique<BooleanParameter> ("dynamic", "Dynamic", "", false, offOn, 0));
    params.push_back (std::make_unique<BooleanParameter> ("sub", "Sub", "", false, offOn, 0));
    params.push_back (std::make_unique<BooleanParameter> ("even", "Even", "", false, offOn, 0));
    params.push_back (std::make_unique<BooleanParameter> ("odd", "Odd", "", false, offOn, 0));
    params.push_back (std::make_unique<BooleanParameter> ("phase", "Phase", "", false, "Min. Phase|Mix. Phase", Parameter::notInHistory));
    params.push_back (std::make_unique<BooleanParameter> ("fixedLatency", "Fixed Latency", "", false, offOn, Parameter::notInHistory));
    // The range 0 to 11 gives twelve steps, one for each text. The default of 8 selects "100".
    params.push_back (std::make_unique<DiscreteParameter> ("filterEnergyFactor", "Filtered Energy Factor (old)", "%", 0, 11, 8,
                                                           "2|5|10|15|20|25|50|75|100|125|150|200"));
    // The range 0 to 2 matches the three texts, and the default of 1 is "1/12 oct".
    params.push_back (std::make_unique<DiscreteParameter> ("analyzerSmoothing", "Analyzer Smoothing", "", 0, 2, 1,
                                                           "Raw|1/12 oct|1/3 oct"));
    // This is the continuous successor, from 0 to 200 % with a default of 100, the value the old
    // list defaults to.
    params.push_back (std::make_unique<Parameter> ("filterEnergyFactorNew", "Filtered Energy Factor", "%", 0.0, 200.0, 100.0, 1, "", 0));
    // This assert only fires in debug builds.
    jassert (static_cast<int> (params.size()) == count);
    return params;
}
} // namespace ProductParams
