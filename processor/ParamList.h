#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class Parameter;

// A fixed number of slots, each owning one Parameter. Lookups never fail: an index outside the
// list gives the shared sentinel parameter, and a set outside the list is ignored.
class ParamList
{
public:
    explicit ParamList (int count);
    virtual ~ParamList();

    ParamList (const ParamList&) = delete;
    ParamList& operator= (const ParamList&) = delete;

    // Takes ownership when index is inside the list (deleting what the slot held); otherwise the
    // call is ignored and the caller keeps the parameter.
    virtual void set (int index, Parameter* parameter);

    int size() const noexcept { return count; }
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < count; }

    // The parameter at index; the sentinel for an outside index or an empty slot.
    Parameter& getParameter (int index) const;

    void flagAllParameters (int bits);
    // Raises every change bit on the parameters that depend on the sample rate.
    void raiseSampleRateDependent();
    // Continuous parameters get their default snap lists; stops at the first empty slot.
    void buildAllDefaultSnapValues();

    int getParameterValueAsInt (int index) const;
    bool consumeParameterFlags (int index, int bits);
    // The position of the construction default (not of the current default).
    float getParameterDefaultNormalised (int index) const;
    bool parameterValueFromText (int index, const juce::String& text, float& position) const;

    // Settings files: a root "VeskoRiltLabs" holding one child element per parameter, named by its
    // id, with the value text inside. Reading a missing file writes it with the current values.
    bool loadParameterFile (const juce::String& fileName);
    bool saveParameterFile (const juce::String& fileName);

    // Full path of a settings file in the maker's data folder.
    static juce::File settingsFile (const juce::String& fileName);

private:
    std::vector<std::unique_ptr<Parameter>> parameters;
    int count;
};
