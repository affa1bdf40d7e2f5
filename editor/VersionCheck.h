#pragma once

#include <juce_core/juce_core.h>

class ParamStateController;

// The pieces of the editor's version check that need no editor: the running version, where the
// question goes, and what a stored answer means.
namespace versioncheck
{
inline constexpr const char* runningVersion = "1.0.9";
inline constexpr const char* productName = "ZEF Murkhollow";

// The maker's service, used unless the product configuration names another base address in
// update_check/base_url (which must be https too, or plain http to this machine).
inline constexpr const char* defaultBaseAddress = "https://www.veskoriltlabs.com";

struct UpdateState
{
    bool updateAvailable = false;
    juce::String latestVersion;
};

// Compares the stored version with the running one, component by component over the stored
// version's components only; each component counts by its leading digits (none, or a missing
// component, counts as 0). The first difference decides: newer gives an update, older none;
// either way the stored text becomes the latest version. Equal over all stored components keeps
// the running version as the latest and gives no update.
UpdateState evaluateStoredVersion (const juce::String& stored, const juce::String& running = runningVersion);

// The base address from the product configuration, without a trailing '/', or the maker's.
juce::String baseAddress (ParamStateController& controller);

// GET <base>/api/version.php?p=ZEF%20Murkhollow
juce::URL requestUrl (const juce::String& base);
} // namespace versioncheck
