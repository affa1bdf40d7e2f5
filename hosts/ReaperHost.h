#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "hosts/ReaperApi.h"

class IReaperHostApplication;

// One instance's binding to REAPER: how to ask REAPER for API functions and for the track or take
// that hosts the instance. A processor holds one only while it runs inside REAPER and REAPER's
// API has been loaded with GetCursorPosition present; every REAPER-only feature (naming after the
// take or track, REAPER's view of whether audio runs, transport control) tests for it first.
//
// Under VST3 the record holds one counted reference to REAPER's host-application interface; under
// VST2 it holds JUCE's forwarder to the host callback, which passes the instance's effect along.
struct ReaperHostRecord
{
    using HostCallback = std::function<juce::VSTCallbackHandler::VstHostCallbackType>;

    ReaperHostRecord() = default;
    ~ReaperHostRecord();
    ReaperHostRecord (const ReaperHostRecord&) = delete;
    ReaperHostRecord& operator= (const ReaperHostRecord&) = delete;

    // The API function of that name, or null.
    void* getApi (const char* name) const;
    // The track (kind 1) or take (kind 2) hosting the instance, or null.
    void* getParent (int kind) const;

    HostCallback hostCallback;
    IReaperHostApplication* hostApplication = nullptr;
};

// Releases the record's interface reference, when it has one, and frees the record.
void destroyReaperHostRecord (ReaperHostRecord* record);

namespace reaper
{
enum ParentKind
{
    trackParent = 1,
    takeParent = 2
};

// REAPER's vendor opcode and the two requests made through it under VST2.
constexpr juce::uint32 vendorOpcode = 0xdeadbeef;
constexpr juce::uint32 functionLookup = 0xdeadf00d;
constexpr juce::uint32 parentLookup = 0xdeadf00e;

// VST3: binds when the context offers REAPER's host-application interface and the API (loaded
// through it when no instance has loaded it yet) has GetCursorPosition. Null otherwise; nothing
// is kept of a context that does not bind.
std::unique_ptr<ReaperHostRecord> bindThroughHostContext (Steinberg::FUnknown* context);

// VST2: as above through the host callback, tried only when hostIsReaper: other hosts never see
// REAPER's vendor opcode.
std::unique_ptr<ReaperHostRecord> bindThroughHostCallback (ReaperHostRecord::HostCallback callback, bool hostIsReaper);

// Whether an executable of this name is REAPER (its file name holds "reaper", in any case).
bool isReaperExecutable (const juce::File& executable);
// Whether the process we run in is REAPER, by the file the running executable resolves to.
bool hostExecutableIsReaper();

// The name REAPER shows for what hosts the instance: the take's name, else the track's name, else
// empty. Functions REAPER lacks and a missing take or track are skipped.
juce::String hostedName (const ReaperHostRecord& record, const Api& api);
} // namespace reaper
