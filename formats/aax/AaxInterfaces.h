#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The calls our AAX description makes on the AAX library, as an interface of our own: the
// collection that registration hands us, the effect and component descriptors, property maps,
// the host's feature information and the parameter manager. An AAX build puts a thin adapter over
// the SDK's objects behind these; tests put recording fakes behind them. Numbers appear here only
// where the AAX interface fixes them for us (property ids, result codes); stem formats, fields and
// procedure slots are our own names, which the adapter maps.
namespace aax
{
using Result = std::int32_t;
constexpr Result success = 0;
constexpr Result errorNullObject = -20004;

enum class Property : std::int32_t
{
    manufacturerId = 11,
    productId = 12,
    plugInIdNative = 13,
    plugInIdAudioSuite = 14,
    inputStemFormat = 51,
    outputStemFormat = 52,
    canBypass = 60,
    supportsSideChainInput = 116,
    constraintMultiMonoSupport = 304
};

// A stem format: an index into stemFormatList() (see AaxDescription.h), or none.
using StemFormat = int;
constexpr StemFormat noStemFormat = -1;

// The fields of the algorithm context, in the order the processing callback reads them.
enum class Field
{
    inputChannels,
    outputChannels,
    bufferSize,
    bypass,
    pluginInstance,
    preparedFlag,
    meterTapBuffers,
    sideChainBuffers
};

// The procedures the library calls to make an instance's objects.
enum class ProcPtr
{
    createEffectGui,
    createEffectParameters
};

enum class ResourceType
{
    pageTable
};

enum class SupportLevel
{
    unknown, // the host did not say: the formats up to 7.1 count as supported
    unsupported,
    supported
};

class PropertyMap
{
public:
    virtual ~PropertyMap() = default;
    virtual Result addProperty (Property id, std::int32_t value) = 0;
};

// What the host says of a feature (here: which stem formats it supports).
class FeatureInfo
{
public:
    virtual ~FeatureInfo() = default;
    virtual SupportLevel supportLevel (StemFormat format) const = 0;
};

class ComponentDescriptor
{
public:
    virtual ~ComponentDescriptor() = default;
    virtual Result addAudioIn (Field field) = 0;
    virtual Result addAudioOut (Field field) = 0;
    virtual Result addAudioBufferLength (Field field) = 0;
    virtual Result addDataInPort (Field field, std::uint32_t bytes) = 0;
    virtual Result addPrivateData (Field field, std::uint32_t bytes) = 0;
    virtual Result addMeters (Field field, const std::vector<std::uint32_t>& meterIds) = 0;
    virtual Result addSideChainIn (Field field) = 0;
    virtual Result addAuxOutputStem (int field, StemFormat format, const char* name) = 0;
    // Owned by the descriptor; null when the library has none to give.
    virtual PropertyMap* newPropertyMap() = 0;
    // The native processing callback (the adapter supplies JUCE's) with the properties it runs under.
    virtual Result addProcessProcNative (PropertyMap* properties) = 0;
};

class EffectDescriptor
{
public:
    virtual ~EffectDescriptor() = default;
    virtual Result addName (const char* name) = 0;
    virtual Result addCategory (std::uint32_t category) = 0;
    virtual Result addResourceInfo (ResourceType type, const char* file) = 0;
    virtual Result addProcPtr (ProcPtr which) = 0;
    // Owned by the effect descriptor; null when the library has none to give.
    virtual ComponentDescriptor* newComponentDescriptor() = 0;
    virtual Result addComponent (ComponentDescriptor* component) = 0;
};

class DescriptionHost
{
public:
    virtual ~DescriptionHost() = default;
    // The host's stem-format feature, or null; the caller owns it.
    virtual std::unique_ptr<const FeatureInfo> acquireStemFormatFeature() = 0;
};

class Collection
{
public:
    virtual ~Collection() = default;
    // Null when the host describes nothing of itself.
    virtual DescriptionHost* descriptionHost() = 0;
    // Owned by the collection; null when it has none to give.
    virtual EffectDescriptor* newDescriptor() = 0;
    virtual Result addEffect (const char* effectId, EffectDescriptor* descriptor) = 0;
    virtual Result setManufacturerName (const char* name) = 0;
    virtual Result addPackageName (const char* name) = 0;
    virtual Result setPackageVersion (std::uint32_t version) = 0;
};

enum class ParameterType
{
    continuous,
    discrete
};

// One host parameter as published: a float from 0 to 1 with a linear taper, shown with three
// decimals.
struct ParameterDescription
{
    std::string id;
    std::string name;      // at most 31 characters
    std::string shortName; // at most 4 characters
    float defaultValue = 0.0f;
    bool automatable = true;
    std::uint32_t numberOfSteps = 0;
    ParameterType type = ParameterType::continuous;
    std::int32_t orientation = 0;
};

// The wrapper's parameter manager and packet dispatcher.
class ParameterSink
{
public:
    virtual ~ParameterSink() = default;
    virtual bool hasParameter (const std::string& id) const = 0;
    virtual void addParameter (const ParameterDescription& parameter) = 0;
    virtual void registerBypassPacket (const std::string& id) = 0;
};
} // namespace aax
