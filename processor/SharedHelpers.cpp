#include "processor/SharedHelpers.h"

#include <cmath>

#include "BinaryData.h"

double dbToGain (double decibels)
{
    static const double factor = std::log (10.0) / 20.0;
    return std::exp (decibels * factor);
}

const double minimumLevelGain = dbToGain (minimumLevelDb);
const double doubleMinimumLevelGain = dbToGain (doubleMinimumLevelDb);

double gainToDb (double gain)
{
    static const double factor = 20.0 / std::log (10.0);
    return std::log (gain) * factor;
}

const char* getEmbeddedResource (const char* name, int& size)
{
    // JUCE's generated lookup hashes the name as h = h * 31 + byte (bytes taken as signed char,
    // 32-bit wrap-around) and switches on the hash alone.
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;

    int found = 0;
    if (const auto* data = BinaryData::getNamedResource (name, found))
    {
        size = found;
        return data;
    }
    return nullptr;
}
