#pragma once

#include <pluginterfaces/base/funknown.h>

// REAPER's host-application interface for VST3 plug-ins: REAPER offers it on the host context it
// hands to a plug-in. After FUnknown's three methods it has two of its own, in this order; a
// plug-in must not call anything beyond them.
class IReaperHostApplication : public Steinberg::FUnknown
{
public:
    // The address of REAPER's API function of that name, or null when REAPER has none.
    virtual void* PLUGIN_API getReaperApi (const char* functionName) = 0;

    // The object that hosts the calling plug-in: kind 1 is its track, kind 2 its take (null when
    // the plug-in sits on no take).
    virtual void* PLUGIN_API getReaperParent (Steinberg::uint32 kind) = 0;
};

// REAPER's host-application interface id, as the four 32-bit words of a VST3 FUID.
extern const Steinberg::uint32 reaperHostApplicationIid[4];

// The interface's id, in the byte order the VST3 SDK gives ids on this platform.
extern const Steinberg::TUID reaperHostApplicationId;
