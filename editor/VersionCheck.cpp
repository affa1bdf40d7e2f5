/*
 * Reads a stored version answer against the running version and builds the version request's
 * address from the configured base or the default one.
 */
#include "editor/VersionCheck.h"

#include "processor/ParamStateController.h"

namespace versioncheck
{
namespace
{
// Stops after 18 digits so the value stays below the 64-bit limit; "12a" gives 12, and "" or "x"
// gives 0.
juce::int64 leadingNumber (const juce::String& component)
{
    juce::int64 value = 0;
    int digits = 0;
    for (auto p = component.getCharPointer(); ! p.isEmpty() && digits < 18; ++p, ++digits)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

UpdateState evaluateStoredVersion (const juce::String& stored, const juce::String& running)
{
    juce::StringArray storedParts, runningParts;
    storedParts.addTokens (stored, ".", {});
    runningParts.addTokens (running, ".", {});

    UpdateState state { false, running };
    // Example: stored "1.1" against "1.0.9" differs at the second component, 1 > 0, so there is an
    // update. Stored "1.0" matches over both of its components, so there is none.
    for (int i = 0; i < storedParts.size(); ++i)
    {
        const auto s = leadingNumber (storedParts[i]);
        const auto b = leadingNumber (runningParts[i]); // "" past the end: 0
        if (s != b)
        {
            state.updateAvailable = s > b;
            state.latestVersion = stored;
            break;
        }
    }
    return state;
}

juce::String baseAddress (ParamStateController& controller)
{
    juce::String base;
    if (! controller.getConfigValue (configkeys::updateCheckBaseUrl, base) || base.trim().isEmpty())
        base = defaultBaseAddress;
    base = base.trim();
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    return base;
}

juce::URL requestUrl (const juce::String& base)
{
    return juce::URL (base + "/api/version.php").withParameter ("p", productName);
}
} // namespace versioncheck
