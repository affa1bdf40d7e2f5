#pragma once

#include <atomic>
#include <set>

#include <juce_core/juce_core.h>

#include "processor/ConfigStore.h"

// Objects that exist once per loaded plug-in file, shared by every instance in the process.
// They are made by the module's static initialisation, in the order of ProcessWide.cpp, and
// destroyed in reverse order when the module unloads, after the host destroyed every instance.
// (The invalid-parameter sentinel lives with the Parameter class.)

class VeskoRiltLabsAudioProcessor;
class VeskoRiltLabsEditor;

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

// The format of every XML file we write: default header, "UTF-8", lines wrapped at 255, "\r\n".
extern const juce::XmlElement::TextFormat xmlTextFormat;

// The AAX switches, set by the processor constructor of the AAX build from the product
// configuration and read by the AAX description and parameter publishing, on other threads.
extern std::atomic<bool> aaxForceOldStepMode;
extern std::atomic<bool> aaxUseLegacyPluginId;

// REAPER's host-application interface id, as the four 32-bit words of a VST3 FUID.
extern const juce::uint32 reaperHostApplicationIid[4];

// Every live processor, ordered by address; touched only under instanceRegistryLock.
extern std::set<VeskoRiltLabsAudioProcessor*> instanceRegistry;
extern juce::CriticalSection instanceRegistryLock;

// Drawn by the logo.
extern const juce::String productNameCapitals;
extern const juce::String makerNameCapitals;

// Guards the shared set of embedded typefaces (made on first request).
extern juce::CriticalSection embeddedFontSetLock;

// Every open editor, ordered by address; touched only under editorRegistryLock.
extern std::set<VeskoRiltLabsEditor*> editorRegistry;
extern juce::CriticalSection editorRegistryLock;

// The tabs of the settings overlay, in order.
extern const juce::StringArray settingsTabNames;
