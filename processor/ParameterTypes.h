#pragma once

#include <atomic>

#include "processor/Parameter.h"

// A two-state switch: range 0 to 1, no decimals; the value list ("Off|On") names the states.
class BooleanParameter : public Parameter
{
public:
    BooleanParameter (const juce::String& id, const juce::String& name, const juce::String& unit,
                      bool defaultValue, const juce::String& valueList, int flags);

    int getNumSteps() const override;
    void setMinMax (double newMinimum, double newMaximum) override;
    juce::String valueToText (double x) const override;
};

// States minimum, minimum + 1, ..., maximum, named by the items of the value list (or numbered
// when there is none).
class DiscreteParameter : public Parameter
{
public:
    DiscreteParameter (const juce::String& id, const juce::String& name, const juce::String& unit,
                       int minimum, int maximum, int defaultValue, const juce::String& valueList);

    int getNumSteps() const override;
    double getRoundedValue() const override;
    void setMinMax (double newMinimum, double newMaximum) override;
    juce::String valueToText (double x) const override;
    // A number reads as a state; an item name (any case) beats it.
    bool textToValue (const juce::String& text, double& out) const override;
};

// A frequency in hertz on a logarithmic scale, written in kilohertz above 2500 Hz.
class FrequencyParameter : public Parameter
{
public:
    FrequencyParameter (const juce::String& id, const juce::String& name, double minimum, double maximum,
                        double defaultValue, const juce::String& valueList);

    void setMinMax (double newMinimum, double newMaximum) override;
    double getRoundedValue() const override;
    double normalisedToValue (float position) const override;
    float valueToNormalised (double x) const override;
    juce::String valueToText (double x) const override;
    juce::String valueToTextWithUnit (double x) const override;
    // "k" after the number means kilohertz. Not clamped.
    bool textToValue (const juce::String& text, double& out) const override;
    // As textToValue, and a number below the range whose thousandfold lies within it is taken
    // as kilohertz (someone typing 2.5 on a 20 Hz to 20 kHz control means 2.5 kHz).
    bool textWithUnitToValue (const juce::String& text, double& out) const override;
    bool snapsInValueSteps() const override;

    virtual juce::String frequencyToText (double x, bool kilohertzTexts) const;

protected:
    bool parseFrequency (const juce::String& text, double& out, bool guessKilohertz) const;

    double logMinimum = 0.0;
    double logMaximum = 0.0;
};

// A frequency of the low range, shown with more decimals the lower it is; typed values are
// clamped to the range.
class LowFrequencyParameter : public FrequencyParameter
{
public:
    LowFrequencyParameter (const juce::String& id, const juce::String& name, double minimum, double maximum,
                           double defaultValue, const juce::String& valueList);

    double getRoundedValue() const override;
    juce::String valueToTextWithUnit (double x) const override;
    bool textToValue (const juce::String& text, double& out) const override;
    juce::String frequencyToText (double x, bool kilohertzTexts) const override;
};

// A filter slope stored in percent of a decibel-per-octave range (0 % is the lower, 100 % the
// upper dB value, geometric in between), which the editor can show and take in dB per octave.
class SlopeParameter : public Parameter
{
public:
    SlopeParameter (const juce::String& id, const juce::String& name, double dbMinimum, double dbMaximum);

    juce::String getUnit() const override;
    double roundValue (double x) const override;
    juce::String valueToText (double x) const override;
    juce::String normalisedToTextWithUnit (float position) const override;
    bool textWithUnitToNormalised (const juce::String& text, float& out) const override;
    // "percentSpec|dbSpec": the dB spec lists dB values that become the snap points in dB view.
    void setSnapValues (const juce::String& spec) override;
    juce::String getSnapSpec() const override;

    double percentFromDb (double db) const;
    double dbFromPercent (double percent) const;

    bool isDbView() const noexcept { return dbView.load(); }
    // Only switches the texts; the editor then installs the matching snap list with
    // applySnapSpecOfView().
    void setDbView (bool shouldShowDb) noexcept { dbView.store (shouldShowDb); }
    void applySnapSpecOfView();

    const juce::String& getPercentSnapSpec() const noexcept { return percentSnapSpec; }
    const juce::String& getDbSnapSpec() const noexcept { return dbSnapSpec; }
    const juce::String& getDbSnapSpecAsPercent() const noexcept { return dbSnapSpecAsPercent; }

private:
    std::atomic<bool> dbView { false };
    double dbMinimum;
    double dbMaximum;
    juce::String percentSnapSpec;
    juce::String dbSnapSpec;
    juce::String dbSnapSpecAsPercent;
};
