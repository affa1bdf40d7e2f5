#pragma once

// REAPER as a plug-in sees it, for tests: a host context that offers REAPER's host-application
// interface (and counts the references handed out), and a recording table of the API functions
// the plug-in may look up. Header-only, so the unit tests and the stand-in hosts share it.

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hosts/ReaperHostApplication.h"

namespace fakereaper
{
// The interface id as REAPER's VST3 host compares it: these sixteen bytes and no others.
inline const unsigned char interfaceBytes[16] = { 0x79, 0x65, 0x5E, 0x36, 0x77, 0xEE, 0x42, 0x67,
                                                  0xA5, 0x73, 0xFE, 0xF7, 0x49, 0x12, 0xC2, 0x7C };

// The functions the plug-in looks up, in the order it asks for them.
inline const std::vector<std::string> apiNames { "GetCursorPosition", "GetTakeName", "GetSetMediaTrackInfo_String",
                                                 "Audio_IsRunning", "OnPlayButton", "OnStopButton",
                                                 "CSurf_OnRecord", "GetPlayState", "CSurf_GoStart",
                                                 "SetEditCurPos" };

// What REAPER's API functions answer, and what they were asked. One per process.
struct World
{
    std::mutex lock;
    std::vector<std::string> lookups; // every name asked for, in order
    std::vector<int> parentKinds;     // every parent asked for, in order
    std::set<std::string> missing;    // names REAPER answers null for

    int trackObject = 0, takeObject = 0;
    void* track = &trackObject;
    void* take = nullptr;
    const char* takeName = nullptr;      // GetTakeName's answer
    std::string trackName;               // what GetSetMediaTrackInfo_String writes
    bool trackNameWritten = true;        // its result
    bool trackNameUnterminated = false;  // fills the whole buffer without a zero

    std::vector<void*> takeNameCalls, trackInfoCalls;
    struct EditCursorCall
    {
        double time;
        bool moveView, seekPlay;
    };
    std::vector<EditCursorCall> editCursorCalls;
    std::atomic<int> audioRunning { 1 }, playState { 0 };
    std::atomic<int> plays { 0 }, stops { 0 }, records { 0 }, goStarts { 0 }, cursorCalls { 0 };

    void reset()
    {
        const std::lock_guard<std::mutex> sl (lock);
        lookups.clear();
        parentKinds.clear();
        missing.clear();
        track = &trackObject;
        take = nullptr;
        takeName = nullptr;
        trackName.clear();
        trackNameWritten = true;
        trackNameUnterminated = false;
        takeNameCalls.clear();
        trackInfoCalls.clear();
        editCursorCalls.clear();
        audioRunning = 1;
        playState = 0;
        plays = stops = records = goStarts = cursorCalls = 0;
    }

    std::vector<std::string> lookupsSoFar()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return lookups;
    }

    std::vector<int> parentsSoFar()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return parentKinds;
    }
};

inline World& world()
{
    static World w;
    return w;
}

// The buffer size REAPER's callers promise for track names.
constexpr std::size_t trackNameBuffer = 2048;

inline double GetCursorPosition() { ++world().cursorCalls; return 0.0; }

inline const char* GetTakeName (void* take)
{
    auto& w = world();
    const std::lock_guard<std::mutex> sl (w.lock);
    w.takeNameCalls.push_back (take);
    return w.takeName;
}

inline bool GetSetMediaTrackInfo_String (void* track, const char* parameterName, char* buffer, bool setNewValue)
{
    auto& w = world();
    const std::lock_guard<std::mutex> sl (w.lock);
    w.trackInfoCalls.push_back (track);
    if (setNewValue || std::strcmp (parameterName, "P_NAME") != 0 || ! w.trackNameWritten)
        return false;
    if (w.trackNameUnterminated)
    {
        std::memset (buffer, 'x', trackNameBuffer);
        return true;
    }
    const auto n = std::min (w.trackName.size(), trackNameBuffer - 1);
    std::memcpy (buffer, w.trackName.data(), n);
    buffer[n] = 0;
    return true;
}

inline int Audio_IsRunning() { return world().audioRunning.load(); }
inline void OnPlayButton() { ++world().plays; }
inline void OnStopButton() { ++world().stops; }
inline void CSurf_OnRecord() { ++world().records; }
inline int GetPlayState() { return world().playState.load(); }
inline void CSurf_GoStart() { ++world().goStarts; }

inline void SetEditCurPos (double time, bool moveView, bool seekPlay)
{
    auto& w = world();
    const std::lock_guard<std::mutex> sl (w.lock);
    w.editCursorCalls.push_back ({ time, moveView, seekPlay });
}

// REAPER's name lookup: records the name, answers the function or null.
inline void* lookup (const char* name)
{
    auto& w = world();
    {
        const std::lock_guard<std::mutex> sl (w.lock);
        w.lookups.emplace_back (name);
        if (w.missing.count (name) != 0)
            return nullptr;
    }
    const std::string n (name);
    if (n == "GetCursorPosition") return reinterpret_cast<void*> (&GetCursorPosition);
    if (n == "GetTakeName") return reinterpret_cast<void*> (&GetTakeName);
    if (n == "GetSetMediaTrackInfo_String") return reinterpret_cast<void*> (&GetSetMediaTrackInfo_String);
    if (n == "Audio_IsRunning") return reinterpret_cast<void*> (&Audio_IsRunning);
    if (n == "OnPlayButton") return reinterpret_cast<void*> (&OnPlayButton);
    if (n == "OnStopButton") return reinterpret_cast<void*> (&OnStopButton);
    if (n == "CSurf_OnRecord") return reinterpret_cast<void*> (&CSurf_OnRecord);
    if (n == "GetPlayState") return reinterpret_cast<void*> (&GetPlayState);
    if (n == "CSurf_GoStart") return reinterpret_cast<void*> (&CSurf_GoStart);
    if (n == "SetEditCurPos") return reinterpret_cast<void*> (&SetEditCurPos);
    return nullptr;
}

inline void* parent (int kind)
{
    auto& w = world();
    const std::lock_guard<std::mutex> sl (w.lock);
    w.parentKinds.push_back (kind);
    return kind == 1 ? w.track : kind == 2 ? w.take : nullptr;
}

// A host context. With offersReaper it hands out REAPER's interface for exactly the sixteen
// bytes above; without, it answers every query with "no interface", as other VST3 hosts do. The
// interface is an object of its own, so the references to it are counted apart from those a
// plug-in framework may take on the context itself.
class Context : public Steinberg::FUnknown
{
public:
    explicit Context (bool offersReaperInterface = true) : offersReaper (offersReaperInterface), reaper (*this) {}
    virtual ~Context() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        ++queries;
        const bool asksForReaper = std::memcmp (queried, interfaceBytes, sizeof (interfaceBytes)) == 0;
        reaperQueries += asksForReaper ? 1 : 0;
        if (offersReaper && asksForReaper)
        {
            reaper.addRef();
            *obj = static_cast<IReaperHostApplication*> (&reaper);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++contextReferences; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --contextReferences; }

    const bool offersReaper;
    // References to REAPER's interface handed out and not yet given back.
    std::atomic<int> references { 0 };
    std::atomic<int> contextReferences { 0 };
    std::atomic<int> queries { 0 }, reaperQueries { 0 }, apiCalls { 0 }, parentCalls { 0 };

private:
    class Interface : public IReaperHostApplication
    {
    public:
        explicit Interface (Context& c) : owner (c) {}
        virtual ~Interface() = default;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
        {
            return owner.queryInterface (queried, obj);
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++owner.references; }
        Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --owner.references; }

        void* PLUGIN_API getReaperApi (const char* name) override
        {
            ++owner.apiCalls;
            return lookup (name);
        }

        void* PLUGIN_API getReaperParent (Steinberg::uint32 kind) override
        {
            ++owner.parentCalls;
            return parent ((int) kind);
        }

    private:
        Context& owner;
    };

    Interface reaper;
};
} // namespace fakereaper
