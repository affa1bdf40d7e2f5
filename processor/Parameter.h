#pragma once

#include <atomic>
#include <vector>

#include <juce_core/juce_core.h>

// One plug-in parameter or maker-wide setting: a plain value in its own unit, the matching
// normalised position (0..1), texts both ways, an optional snap list for the editor's sliders and
// a word of change bits through which one writer tells several readers that the value moved.
//
// Threads: values are written on the message thread (or by the host) while the audio thread reads
// them and consumes its change bit, and the editor consumes its own bits at the same time. The
// value, the position and the change word are therefore atomics; the change bits are raised with
// fetch_or and consumed with fetch_and, so no bit raised on one thread can be lost by a consume on
// another. Everything else (names, range, snap list) is set up on the message thread.
class Parameter
{
public:
    // Property flags.
    enum PropertyFlags : int
    {
        noRounding = 0x001,
        notAutomatable = 0x004,
        sampleRateDependent = 0x008,
        notInHistory = 0x010,
        inverted = 0x020,
        notInPresets = 0x100,
        meta = 0x200,
        notInXml = 0x400,
        hostBypass = 0x1000
    };

    // Change bits. A value change raises allChangeBits; each reader consumes only its own bit.
    enum ChangeBits : int
    {
        applyToEngine = 0x1,
        refreshEditor = 0x2,
        reportToHost = 0x4,
        allChangeBits = 0xffff,
        allButApplyToEngine = 0xfffe,
        defaultChanged = 0x40000
    };

    // id may be "id|alternativeId". valueList is split at "|" ("|" inside double quotes does not
    // split): one item names the minimum, two the minimum and the maximum, three the minimum, the
    // centre and the maximum.
    Parameter (const juce::String& id, const juce::String& name, const juce::String& unit,
               double minimum, double maximum, double defaultValue, int decimals,
               const juce::String& valueList, int flags);
    virtual ~Parameter();

    Parameter (const Parameter&) = delete;
    Parameter& operator= (const Parameter&) = delete;

    virtual juce::String getID() const;
    virtual bool hasAlternativeID() const;
    virtual juce::String getAlternativeID() const;
    virtual juce::String getName() const;
    virtual juce::String getUnit() const;
    virtual int getFlags() const;
    virtual float getNormalisedValue() const;
    // Stores the position and its value and raises bits. Without force nothing happens when
    // neither moves, and a stepped parameter that stays within one state stores the new position
    // but raises nothing. A non-finite position is ignored.
    virtual void setNormalisedValue (float position, bool force, int bits);
    virtual float getStep() const;
    virtual double roundToDecimals (double x, int decimals) const;
    virtual double roundValue (double x) const;
    virtual int getNumSteps() const;
    virtual void setMinMax (double newMinimum, double newMaximum);
    // Stores x unclamped (reads clamp it) and raises every change bit. Without force nothing
    // happens when value and position stay. A non-finite x is ignored.
    virtual void setValue (double x, bool force);
    virtual double getRoundedValue() const;
    virtual int getValueAsInt() const;
    virtual bool getBoolValue() const;
    virtual double getValue() const;
    virtual double getMinimum() const;
    virtual double getMaximum() const;
    virtual double getDefaultValue() const;
    virtual void setDefaultNormalised (float position);
    virtual void setDefaultValue (double x);
    virtual int getMinimumAsInt() const;
    virtual int getMaximumAsInt() const;
    virtual int getDefaultAsInt() const;
    virtual juce::String getValueText() const;
    virtual juce::String getValueTextWithUnit() const;
    virtual bool setValueFromText (const juce::String& text);
    virtual double normalisedToValue (float position) const;
    virtual float valueToNormalised (double x) const;
    virtual juce::String normalisedToText (float position) const;
    virtual juce::String normalisedToTextWithUnit (float position) const;
    virtual juce::String valueToText (double x) const;
    virtual juce::String valueToTextWithUnit (double x) const;
    virtual bool textToValue (const juce::String& text, double& out) const;
    virtual bool textWithUnitToValue (const juce::String& text, double& out) const;
    virtual bool textToNormalised (const juce::String& text, float& out) const;
    virtual bool textWithUnitToNormalised (const juce::String& text, float& out) const;
    virtual bool testChangeFlags (int bits) const;
    // Clears exactly the given bits when any of them is raised and tells whether one was.
    virtual bool consumeChangeFlags (int bits);
    virtual void setChangeFlags (int bits);
    // Rebuilds the snap list from a spec: ":low:high:step" (step "Sn" for n equal position
    // steps, "Lx" for value steps of x, a plain x for steps of x in the parameter's own sense) or
    // a list of values "a,b,c" to which the range ends are added where missing.
    virtual void setSnapValues (const juce::String& spec);
    virtual juce::String getSnapSpec() const;
    virtual void buildDefaultSnapValues();
    virtual bool snapsInValueSteps() const;

    float getNearestSnapPosition (float position) const;
    int getNearestSnapIndex (float position) const;
    const std::vector<double>& getSnapValues() const noexcept { return snapValues; }

    const juce::String& getMinimumText() const noexcept { return minimumText; }
    const juce::String& getMaximumText() const noexcept { return maximumText; }
    const juce::String& getCentreText() const noexcept { return centreText; }
    const juce::StringArray& getValueList() const noexcept { return valueList; }
    double getConstructionDefault() const noexcept { return constructionDefault; }
    int getDecimals() const noexcept { return decimals; }

    // The shared stand-in for a parameter that does not exist; see invalidParameter().
    bool isReadOnly() const noexcept { return readOnly; }

    // Upper bound of snap points one spec may create: specs come from a file the user can edit.
    static constexpr int maximumSnapPoints = 4096;

protected:
    struct ReadOnlyTag {};
    explicit Parameter (ReadOnlyTag);
    friend Parameter& invalidParameter() noexcept;

    // Sets the stored position without any other effect; subclasses whose mapping differs from
    // the base class's call it once their own fields are set up.
    void resetPositionFromValue();

    // The values a list-form spec names, optionally with the range ends added where missing.
    std::vector<double> parseSnapList (const juce::String& spec, bool addRangeEnds) const;

    juce::String id;
    juce::String alternativeId;
    juce::String name;
    juce::String unit;
    double minimum = 0.0;
    double maximum = 1.0;
    double centre = 0.5;
    double currentDefault = 0.0;
    double constructionDefault = 0.0;
    int decimals = 0;
    juce::StringArray valueList;
    juce::String minimumText, maximumText, centreText;
    int flags = 0;
    std::atomic<float> normalisedValue { 0.0f };
    std::atomic<int> changeFlags { 0 };
    std::vector<double> snapValues;
    std::atomic<double> value { 0.0 };

private:
    void setSnapRange (const juce::String& spec);

    bool readOnly = false;
};

// The parameter every out-of-range lookup returns, shared by every plug-in instance in the
// process. It reads as id "invalid", range 0 to 1, value 0; it can never be changed: every
// setter, the change bits and the snap list ignore writes made through it.
Parameter& invalidParameter() noexcept;

// The number of steps of the nicest step size (1, 2 or 5 times a power of ten) that cuts the
// range into at most about maxDivisions pieces.
double niceStep (double divisions, double low, double high, double maxDivisions);
