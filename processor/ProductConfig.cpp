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

namespace
{
juce::XmlElement::TextFormat makeXmlTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = true;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return format;
}
} // namespace

const juce::XmlElement::TextFormat xmlTextFormat = makeXmlTextFormat();

std::atomic<bool> aaxForceOldStepMode { false };
std::atomic<bool> aaxUseLegacyPluginId { false };

const juce::uint32 reaperHostApplicationIid[4] = { 0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C };

std::set<VeskoRiltLabsAudioProcessor*> instanceRegistry;
juce::CriticalSection instanceRegistryLock;

const juce::String productNameCapitals ("MURKHOLLOW");
const juce::String makerNameCapitals ("VESKO RILT LABS");

juce::CriticalSection embeddedFontSetLock;

const double minimumLevelGain = dbToGain (minimumLevelDb);
const double doubleMinimumLevelGain = dbToGain (doubleMinimumLevelDb);

std::set<VeskoRiltLabsEditor*> editorRegistry;
juce::CriticalSection editorRegistryLock;

const juce::StringArray settingsTabNames { "Sliders", "Graphics", "Processing", "AAX Config",
                                           "Local Data", "Updates", "Help", "About" };
