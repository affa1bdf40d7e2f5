/*
 * Defines the two AAX switches, each starting false until set.
 */
#include "formats/aax/AaxSwitches.h"

std::atomic<bool> aaxForceOldStepMode { false };
std::atomic<bool> aaxUseLegacyPluginId { false };
