#include "processor/ProductConfig.h"

#include "processor/SharedHelpers.h"

// Definition order is creation order (and the reverse is destruction order): keep it.

juce::CriticalSection presetFileLock;

const juce::String snapSectionName ("snap");

const juce::String productConfigFileName ("ZEF Murkhollow.conf");
// The store only keeps references to the locks and asks for its folder on first use, so it may
// be made before configLock.
ConfigStore productConfig (productConfigFileName, [] { return getDataFolder(); }, presetFileLock, configLock);

juce::CriticalSection configLock;
