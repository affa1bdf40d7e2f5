/*
 * Binds an instance to REAPER and reads what hosts it. Each bind function builds a record, holding
 * either the counted interface from the host context or the host callback, and hands it to
 * keepIfApiLoads. That loads the shared table through the record and drops the record unless
 * GetCursorPosition is present. getApi and getParent ask through the callback when one is set,
 * else through the interface.
 */
#include "hosts/ReaperHost.h"

#include <cstring>

#include "hosts/ReaperHostApplication.h"

const juce::uint32 reaperHostApplicationIid[4] = { 0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C };

const Steinberg::TUID reaperHostApplicationId = INLINE_UID (reaperHostApplicationIid[0], reaperHostApplicationIid[1],
                                                            reaperHostApplicationIid[2], reaperHostApplicationIid[3]);

namespace
{
// Host strings are read through a buffer of this size and never beyond it.
constexpr std::size_t hostTextLimit = 2048;

juce::String textFromHost (const char* text, std::size_t length)
{
    // Decodes exactly the bytes up to text + length as UTF-8, so no terminator is needed within
    // them.
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
}

std::unique_ptr<ReaperHostRecord> keepIfApiLoads (std::unique_ptr<ReaperHostRecord> record)
{
    const auto* bound = record.get();
    // The getter runs only inside this call, while record still owns bound. Once any instance has
    // filled the table, the getter is not called and this record is judged by that earlier table.
    const auto& api = reaper::loadApiOnce ([bound] (const char* name) { return bound->getApi (name); });
    // Returning empty destroys the record, which releases its interface reference.
    if (api.GetCursorPosition == nullptr)
        return {};
    return record;
}
} // namespace

ReaperHostRecord::~ReaperHostRecord()
{
    if (hostApplication != nullptr)
        hostApplication->release();
}

void* ReaperHostRecord::getApi (const char* name) const
{
    // The VST2 lookup passes REAPER's vendor opcode with the lookup request as index and the name
    // as the pointer argument. The pointer-sized result is taken as the address.
    if (hostCallback)
        return reinterpret_cast<void*> (hostCallback ((juce::int32) reaper::vendorOpcode, (juce::int32) reaper::functionLookup,
                                                      0, const_cast<char*> (name), 0.0f));
    if (hostApplication != nullptr)
        return hostApplication->getReaperApi (name);
    return nullptr;
}

void* ReaperHostRecord::getParent (int kind) const
{
    if (hostCallback)
        return reinterpret_cast<void*> (hostCallback ((juce::int32) reaper::vendorOpcode, (juce::int32) reaper::parentLookup,
                                                      kind, nullptr, 0.0f));
    if (hostApplication != nullptr)
        return hostApplication->getReaperParent ((Steinberg::uint32) kind);
    return nullptr;
}

void destroyReaperHostRecord (ReaperHostRecord* record)
{
    delete record;
}

namespace reaper
{
std::unique_ptr<ReaperHostRecord> bindThroughHostContext (Steinberg::FUnknown* context)
{
    if (context == nullptr)
        return {};

    void* found = nullptr;
    if (context->queryInterface (reaperHostApplicationId, &found) != Steinberg::kResultOk || found == nullptr)
        return {};

    auto record = std::make_unique<ReaperHostRecord>();
    record->hostApplication = static_cast<IReaperHostApplication*> (found); // the query counted it
    return keepIfApiLoads (std::move (record));
}

std::unique_ptr<ReaperHostRecord> bindThroughHostCallback (ReaperHostRecord::HostCallback callback, bool hostIsReaper)
{
    if (! hostIsReaper || ! callback)
        return {};

    auto record = std::make_unique<ReaperHostRecord>();
    record->hostCallback = std::move (callback);
    return keepIfApiLoads (std::move (record));
}

bool isReaperExecutable (const juce::File& executable)
{
    // The match is a substring test in any case, so REAPER, reaper64.exe and reaper.exe all match.
    return executable.getFileName().containsIgnoreCase ("reaper");
}

bool hostExecutableIsReaper()
{
    return isReaperExecutable (juce::File::getSpecialLocation (juce::File::hostApplicationPath));
}

juce::String hostedName (const ReaperHostRecord& record, const Api& api)
{
    if (api.GetTakeName != nullptr)
    {
        if (void* take = record.getParent (takeParent))
        {
            if (const char* text = api.GetTakeName (take))
            {
                // strnlen stops at hostTextLimit bytes, so a longer or unterminated name is read
                // no further.
                const auto name = textFromHost (text, strnlen (text, hostTextLimit));
                // An empty take name falls through to the track's name.
                if (name.isNotEmpty())
                    return name;
            }
        }
    }

    if (api.GetSetMediaTrackInfo_String != nullptr)
    {
        if (void* track = record.getParent (trackParent))
        {
            char buffer[hostTextLimit] = {};
            // false asks REAPER to read the track's P_NAME into buffer rather than set it.
            const bool written = api.GetSetMediaTrackInfo_String (track, "P_NAME", buffer, false);
            // The forced terminator keeps strlen inside buffer even when REAPER fills every byte.
            buffer[hostTextLimit - 1] = 0;
            if (written)
                return textFromHost (buffer, std::strlen (buffer));
        }
    }

    return {};
}
} // namespace reaper
