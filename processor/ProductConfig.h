#pragma once

#include <juce_core/juce_core.h>

#include "processor/ConfigStore.h"

// The product configuration file and the locks that guard it, shared by every instance in the
// process. They are made by the module's static initialisation, in the order of
// ProductConfig.cpp, and destroyed in reverse order when the module unloads, after the host
// destroyed every instance.

// Guards loading the product configuration file and the preset code's reads and writes of it.
// Taken before configLock, never after it (see ConfigStore).
extern juce::CriticalSection presetFileLock;

// Section of the product configuration that holds the parameters' snap specs.
extern const juce::String snapSectionName;

// The product configuration file, "ZEF Murkhollow.conf" in the maker's data folder.
extern const juce::String productConfigFileName;
extern ConfigStore productConfig;

// Guards productConfig's document.
extern juce::CriticalSection configLock;
