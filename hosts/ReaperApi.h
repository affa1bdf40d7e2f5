#pragma once

#include <functional>

// The part of REAPER's extension API this plug-in calls, loaded by name once per process (REAPER
// publishes several hundred functions; we look up only these). Every function may be missing:
// callers test their slot before calling it.
namespace reaper
{
struct Api
{
    // Never called: REAPER counts as bound only when this one is present.
    double (*GetCursorPosition)() = nullptr;
    const char* (*GetTakeName) (void* take) = nullptr;
    bool (*GetSetMediaTrackInfo_String) (void* track, const char* parameterName, char* buffer, bool setNewValue) = nullptr;
    int (*Audio_IsRunning)() = nullptr;
    void (*OnPlayButton)() = nullptr;
    void (*OnStopButton)() = nullptr;
    void (*CSurf_OnRecord)() = nullptr;
    int (*GetPlayState)() = nullptr;
    void (*CSurf_GoStart)() = nullptr;
    void (*SetEditCurPos) (double time, bool moveView, bool seekPlay) = nullptr;
};

// Resolves one API function by name (null when REAPER has none of that name).
using ApiGetter = std::function<void* (const char* name)>;

// Fills the process's table through getter the first time it is called, from whichever thread;
// every later call, also one racing the first, waits for that fill and returns the same table
// without asking its getter anything. A table whose fill found nothing stays so: there is no
// second attempt.
const Api& loadApiOnce (const ApiGetter& getter);

// The table once a fill has finished, otherwise null.
const Api* loadedApi() noexcept;

// Tests only: forget the table, as in a fresh process. No instance may be bound meanwhile.
void forgetApiForTesting();
} // namespace reaper
