#pragma once

#include <juce_core/juce_core.h>

class ConfigStore;
class ParamList;

// Snap lists kept in section "snap" of the product configuration, one key per parameter id.
namespace SnapConfig
{
// Gives the parameter at index the snap list stored under its id (or alternative id), or
// defaultSpec when the configuration holds none.
void apply (ParamList& list, int index, const juce::String& defaultSpec, ConfigStore& config);

// Writes the snap spec of every parameter that has a snap list but no key yet (neither under its
// id nor under its alternative id); the file is written once and one change is counted. Returns
// whether anything was written.
bool storeDefaults (const ParamList& list, ConfigStore& config);
} // namespace SnapConfig
