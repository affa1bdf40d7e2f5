/*
 * Reads and writes parameters' snap lists in the snap section of a ConfigStore. apply looks up one
 * parameter's key under its id or its alternative id and installs either that spec or the given
 * default. storeDefaults runs a single update that adds a key for each snapping parameter that has
 * none, and never changes a spec already stored.
 */
#include "processor/SnapConfig.h"

#include "processor/ConfigStore.h"
#include "processor/ParamList.h"
#include "processor/Parameter.h"
#include "processor/ProductConfig.h"

namespace SnapConfig
{
void apply (ParamList& list, int index, const juce::String& defaultSpec, ConfigStore& config)
{
    if (! list.isValidIndex (index))
        return;

    // The file lock first, as everywhere: the key is read and installed as one step.
    const juce::ScopedLock fileLock (config.getFileLock());
    auto& parameter = list.getParameter (index);
    juce::String spec;
    // A key under either id wins; only its absence falls back to defaultSpec.
    if (! config.getValue (snapSectionName, parameter.getID(), parameter.getAlternativeID(), spec))
        spec = defaultSpec;
    parameter.setSnapValues (spec);
}

bool storeDefaults (const ParamList& list, ConfigStore& config)
{
    return config.update ([&list] (juce::XmlElement& root)
    {
        juce::XmlElement* section = nullptr;
        // The tag is compared ignoring case, so a section spelt "Snap" is reused rather than
        // duplicated.
        for (auto* child : root.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (snapSectionName))
            {
                section = child;
                break;
            }

        bool wrote = false;
        for (int i = 0; i < list.size(); ++i)
        {
            const auto& parameter = list.getParameter (i);
            if (parameter.getSnapValues().empty())
                continue;
            // A spec already stored under either id is left as it is.
            if (section != nullptr
                && (section->hasAttribute (parameter.getID())
                    || (parameter.hasAlternativeID() && section->hasAttribute (parameter.getAlternativeID()))))
                continue;
            if (section == nullptr)
                section = root.createNewChildElement (snapSectionName);
            section->setAttribute (parameter.getID(), parameter.getSnapSpec());
            wrote = true;
        }
        return wrote;
    });
}
} // namespace SnapConfig
