/*
 * Builds the product's parameter manager and fills its bank from the preset XML embedded in the
 * binary.
 */
#include "processor/FactoryBank.h"

#include "BinaryData.h"
#include "processor/ParamManager.h"
#include "processor/ProductParameters.h"

namespace FactoryBank
{
bool load (ParamManager& manager)
{
    // Our own embedded text, not outside input.
    auto presets = juce::parseXML (juce::String::fromUTF8 (BinaryData::presets_xml, BinaryData::presets_xmlSize));
    if (presets == nullptr)
        return false;
    manager.loadBankFromXml (*presets);
    return true;
}

std::unique_ptr<ParamManager> createProductParamManager()
{
    auto manager = std::make_unique<ParamManager> (ProductParams::count);
    auto parameters = ProductParams::createProductParameters();
    for (int i = 0; i < (int) parameters.size(); ++i)
        manager->set (i, parameters[(size_t) i].release());
    manager->initBank();
    // Either way, the manager is returned.
    load (*manager);
    return manager;
}
} // namespace FactoryBank
