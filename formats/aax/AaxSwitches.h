#pragma once

#include <atomic>

// The AAX switches, set by the processor constructor of the AAX build from the product
// configuration and read by the AAX description and parameter publishing, on other threads.
extern std::atomic<bool> aaxForceOldStepMode;
extern std::atomic<bool> aaxUseLegacyPluginId;
