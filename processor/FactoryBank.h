#pragma once

#include <memory>

class ParamManager;

namespace FactoryBank
{
// Fills the bank from the embedded factory presets: entries 0 to 8 hold them, entry 0 is
// applied and its values become the parameters' defaults. False when the text does not parse.
bool load (ParamManager& manager);

// The product's sixteen parameters with the bank set up and the factory presets loaded.
std::unique_ptr<ParamManager> createProductParamManager();
} // namespace FactoryBank
