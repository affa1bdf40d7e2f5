/*
 * Signs file contents by size and a 64-bit hash, and limits periodic file checks by a replaceable
 * millisecond clock.
 */
#include "processor/FileChange.h"

#include "processor/XmlGuard.h"

FileSignature FileSignature::ofContent (const void* data, std::size_t numBytes)
{
    // FNV-1a, 64 bit: cheap, and a chance collision between two versions of one settings file
    // is out of the question in practice.
    std::uint64_t h = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (std::size_t i = 0; i < numBytes; ++i)
    {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return { State::present, numBytes, h };
}

FileSignature FileSignature::ofFile (const juce::File& file)
{
    juce::MemoryBlock content;
    switch (xmlguard::readFileCapped (file, content))
    {
        case xmlguard::ReadResult::ok:
            return ofContent (content.getData(), content.getSize());
        case xmlguard::ReadResult::missing:
            return ofMissingFile();
        case xmlguard::ReadResult::tooLarge:
        case xmlguard::ReadResult::unreadable:
            // Both fall through to a default, unknown signature, which matches nothing, so such a
            // file always counts as changed.
            break;
    }
    return {};
}

juce::int64 systemClockMillis()
{
    return juce::Time::currentTimeMillis();
}

ThrottledCheck::ThrottledCheck (juce::int64 intervalMs, MillisecondClock c)
    : interval (intervalMs), clock (std::move (c))
{
}

bool ThrottledCheck::isDue()
{
    const auto now = clock();
    // With interval 1000 and lastCheck 5000: now 5600 is not due, 6000 is due, and 4000 (the clock
    // went back) fails now >= lastCheck and is due.
    if (checkedOnce && now >= lastCheck && now - lastCheck < interval)
        return false;
    lastCheck = now;
    checkedOnce = true;
    return true;
}
