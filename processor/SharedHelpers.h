#pragma once

// Small helpers shared by the whole plug-in: decibel conversions, the level floor, and the
// lookup of data compiled into the plug-in.

// exp (decibels * ln 10 / 20).
double dbToGain (double decibels);

// ln (gain) * 20 / ln 10. No floor: a gain of 0 gives minus infinity and a negative gain NaN, so
// callers clamp first.
double gainToDb (double gain);

// The level floor of the analyser curves and the plot.
constexpr double minimumLevelDb = -210.0;
constexpr double doubleMinimumLevelDb = 2.0 * minimumLevelDb;

// dbToGain of the two levels above, computed when the module loads (see SharedHelpers.cpp).
extern const double minimumLevelGain;
extern const double doubleMinimumLevelGain;

// The embedded resource of that name (the file name with its dot replaced by an underscore,
// e.g. "opensansboldwebfont_ttf") and its size; a null pointer and size 0 for an unknown name,
// an empty name or a null pointer. The name is matched by a hash of its bytes alone, so the
// lookup is case-sensitive and costs one pass over the name.
const char* getEmbeddedResource (const char* name, int& size);
