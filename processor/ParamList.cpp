/*
 * Owns a fixed array of Parameter slots and returns a shared sentinel for any index it cannot
 * serve, so callers never check for null. Its settings-file pair reads and writes an XML tree: the
 * root tag and child names are matched ignoring case, and each parameter ID has one child holding
 * the value text.
 */
#include "processor/ParamList.h"

#include "processor/Parameter.h"
#include "processor/XmlFiles.h"

namespace
{
const juce::String makerTag ("VeskoRiltLabs");

// Returns the first matching child, so when names repeat the later children are never read or
// updated.
juce::XmlElement* findChildIgnoringCase (juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;
    return nullptr;
}
} // namespace

// A negative count gives an empty list. Every slot starts empty and reads as the sentinel until
// set.
ParamList::ParamList (int numSlots)
    : parameters ((size_t) juce::jmax (0, numSlots)),
      count (juce::jmax (0, numSlots))
{
}

ParamList::~ParamList() = default;

void ParamList::set (int index, Parameter* parameter)
{
    if (! isValidIndex (index))
        return;
    parameters[(size_t) index].reset (parameter);
}

Parameter& ParamList::getParameter (int index) const
{
    if (isValidIndex (index))
        if (auto* parameter = parameters[(size_t) index].get())
            return *parameter;
    return invalidParameter();
}

void ParamList::flagAllParameters (int bits)
{
    for (int i = 0; i < count; ++i)
        if (auto* parameter = parameters[(size_t) i].get())
            parameter->setChangeFlags (bits);
}

void ParamList::raiseSampleRateDependent()
{
    for (int i = 0; i < count; ++i)
        if (auto* parameter = parameters[(size_t) i].get())
            if ((parameter->getFlags() & Parameter::sampleRateDependent) != 0)
                parameter->setChangeFlags (0xffff);
}

// A step count of zero marks a continuous parameter; stepped parameters are left with their own
// snap lists.
void ParamList::buildAllDefaultSnapValues()
{
    for (int i = 0; i < count; ++i)
    {
        auto* parameter = parameters[(size_t) i].get();
        if (parameter == nullptr)
            break;
        if (parameter->getNumSteps() == 0)
            parameter->buildDefaultSnapValues();
    }
}

int ParamList::getParameterValueAsInt (int index) const
{
    return getParameter (index).getValueAsInt();
}

// The index check keeps a call with an outside index from consuming the sentinel's flags.
bool ParamList::consumeParameterFlags (int index, int bits)
{
    return isValidIndex (index) && getParameter (index).consumeChangeFlags (bits);
}

float ParamList::getParameterDefaultNormalised (int index) const
{
    auto& parameter = getParameter (index);
    return parameter.valueToNormalised (parameter.getConstructionDefault());
}

bool ParamList::parameterValueFromText (int index, const juce::String& text, float& position) const
{
    return getParameter (index).textToNormalised (text, position);
}

juce::File ParamList::settingsFile (const juce::String& fileName)
{
    return xmlfiles::dataFile (fileName);
}

// A file that cannot be read or has the wrong root tag returns false and changes nothing, and
// parameters without a child keep their values. Loading does not check notInXml, so a child for
// such a parameter, if present, is still applied.
bool ParamList::loadParameterFile (const juce::String& fileName)
{
    const auto file = settingsFile (fileName);
    if (! file.existsAsFile())
        return saveParameterFile (fileName);

    auto root = xmlfiles::readFile (file);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (makerTag))
        return false;

    for (int i = 0; i < count; ++i)
    {
        auto* parameter = parameters[(size_t) i].get();
        if (parameter == nullptr)
            continue;
        if (auto* child = findChildIgnoringCase (*root, parameter->getID()))
            parameter->setValueFromText (child->getAllSubText());
    }
    return true;
}

bool ParamList::saveParameterFile (const juce::String& fileName)
{
    if (! xmlfiles::ensureDataFolder())
        return false;

    const auto file = settingsFile (fileName);
    // The existing tree is read first so that children this list does not own survive the rewrite.
    // A missing or foreign root is replaced by a fresh one.
    auto root = xmlfiles::readFile (file);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (makerTag))
        root = std::make_unique<juce::XmlElement> (makerTag);

    for (int i = 0; i < count; ++i)
    {
        auto* parameter = parameters[(size_t) i].get();
        if (parameter == nullptr || (parameter->getFlags() & Parameter::notInXml) != 0)
            continue;

        auto* child = findChildIgnoringCase (*root, parameter->getID());
        if (child == nullptr)
            child = root->createNewChildElement (parameter->getID());
        // Old text is removed first, so the value replaces it rather than being appended to it.
        child->deleteAllTextElements();
        child->addTextElement (parameter->getValueText());
    }
    return xmlfiles::writeFile (*root, file);
}
