#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

// What a settings file looked like when we last read or wrote it. The file system's
// modification time is not enough: on Linux JUCE reports it in whole seconds, so two writes
// within one second (by another instance, another process or the preset code) would look like
// no change at all. The signature therefore covers the content itself.
struct FileSignature
{
    enum class State
    {
        unknown, // never looked at, or the content could not be read: always counts as changed
        missing,
        present
    };

    State state = State::unknown;
    std::size_t size = 0;
    std::uint64_t hash = 0;

    static FileSignature ofContent (const void* data, std::size_t numBytes);
    static FileSignature ofMissingFile() { return { State::missing, 0, 0 }; }

    // Reads the file (at most the XML size cap) and signs what it holds. A file that cannot be
    // read, or is larger than the cap, gives an unknown signature.
    static FileSignature ofFile (const juce::File& file);

    bool isKnown() const noexcept { return state != State::unknown; }

    // Two signatures match only when both are known and describe the same content.
    bool matches (const FileSignature& other) const noexcept
    {
        return isKnown() && state == other.state && size == other.size && hash == other.hash;
    }
};

// Milliseconds since 1970; replaceable so tests can drive time by hand.
using MillisecondClock = std::function<juce::int64()>;
juce::int64 systemClockMillis();

// Lets a periodic look at a file happen at most once per interval.
class ThrottledCheck
{
public:
    explicit ThrottledCheck (juce::int64 intervalMs, MillisecondClock clock = systemClockMillis);

    // True when at least the interval has passed since the last time it answered true (or it
    // never did); the moment is then remembered. A clock that went backwards counts as due, so
    // a corrected system clock cannot stall the checks for a long time.
    bool isDue();

private:
    const juce::int64 interval;
    MillisecondClock clock;
    juce::int64 lastCheck = 0;
    bool checkedOnce = false;
};
