/*
 * Keeps one process-wide table of REAPER function pointers, filled by whichever caller of
 * loadApiOnce comes first. The fast path is an acquire load of loaded. Otherwise fillMutex
 * serialises the fill, which builds a local Api, copies it into table and only then sets loaded
 * with a release store. loadedApi reads the flag alone and never blocks; forgetApiForTesting
 * clears both under the same mutex.
 */
#include "hosts/ReaperApi.h"

#include <atomic>
#include <mutex>

namespace reaper
{
namespace
{
Api table;
std::atomic<bool> loaded { false };
std::mutex fillMutex;

template <typename Function>
void resolve (Function& slot, const char* name, const ApiGetter& getter)
{
    // REAPER hands its functions out as untyped addresses; the name fixes the signature.
    slot = reinterpret_cast<Function> (getter (name));
}
} // namespace

const Api& loadApiOnce (const ApiGetter& getter)
{
    if (loaded.load (std::memory_order_acquire))
        return table;

    // Two instances binding on two threads: the second waits here for the first one's fill.
    const std::lock_guard<std::mutex> lock (fillMutex);
    // A relaxed read suffices: any earlier store to loaded happened under this mutex, which orders
    // it before this read.
    if (! loaded.load (std::memory_order_relaxed))
    {
        Api filled;
        resolve (filled.GetCursorPosition, "GetCursorPosition", getter);
        resolve (filled.GetTakeName, "GetTakeName", getter);
        resolve (filled.GetSetMediaTrackInfo_String, "GetSetMediaTrackInfo_String", getter);
        resolve (filled.Audio_IsRunning, "Audio_IsRunning", getter);
        resolve (filled.OnPlayButton, "OnPlayButton", getter);
        resolve (filled.OnStopButton, "OnStopButton", getter);
        resolve (filled.CSurf_OnRecord, "CSurf_OnRecord", getter);
        resolve (filled.GetPlayState, "GetPlayState", getter);
        resolve (filled.CSurf_GoStart, "CSurf_GoStart", getter);
        resolve (filled.SetEditCurPos, "SetEditCurPos", getter);
        // Copied whole before the flag is set, so a reader that sees loaded never sees a
        // half-filled table.
        table = filled;
        loaded.store (true, std::memory_order_release);
    }
    return table;
}

const Api* loadedApi() noexcept
{
    return loaded.load (std::memory_order_acquire) ? &table : nullptr;
}

void forgetApiForTesting()
{
    const std::lock_guard<std::mutex> lock (fillMutex);
    loaded.store (false, std::memory_order_release);
    table = Api();
}
} // namespace reaper
