/*
 * Switches the process-wide C locale to a comma-decimal one and back, compiling it with localedef
 * into a temporary folder only when setlocale cannot find it. A function-local static builds that
 * folder at most once per process and removes it at exit. LOCPATH points at it only while a
 * CommaLocale lives; the constructor saves the previous locale and LOCPATH so the destructor can
 * restore both.
 */
#include "support/CommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <juce_core/juce_core.h>

namespace testsupport
{
namespace
{
constexpr const char* localeName = "de_DE.UTF-8";

bool decimalSeparatorIsComma()
{
    const auto* conventions = std::localeconv();
    // Success is judged by the separator localeconv actually reports, not by setlocale's return
    // value.
    return conventions != nullptr && std::strcmp (conventions->decimal_point, ",") == 0;
}

// Compiles the locale once per test process into a temporary folder, removed when the process
// ends.
struct CompiledLocale
{
    CompiledLocale()
    {
        // A random 64-bit hex suffix keeps concurrent test processes out of each other's folder.
        const auto dir = std::filesystem::temp_directory_path()
                         / ("murkhollow-locale-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString());
        std::error_code error;
        std::filesystem::create_directories (dir, error);
        // On failure folder stays empty, which tells the constructor there is nothing to point
        // LOCPATH at.
        if (error)
            return;
        folder = dir.string();

        juce::ChildProcess localedef;
        const juce::StringArray args { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                       juce::String ((dir / localeName).string()) };
        // A failed start or timeout leaves no compiled locale, so the later setlocale fails and
        // active() reports false.
        if (localedef.start (args, 0))
            localedef.waitForProcessToFinish (60000);
    }

    ~CompiledLocale()
    {
        std::error_code ignored;
        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    std::string folder;
};

const std::string& compiledLocaleFolder()
{
    static const CompiledLocale compiled;
    return compiled.folder;
}
} // namespace

CommaLocale::CommaLocale()
{
    if (const char* current = std::setlocale (LC_ALL, nullptr))
        previousLocale = current;
    if (const char* locPath = std::getenv ("LOCPATH"))
    {
        hadLocPath = true;
        previousLocPath = locPath;
    }

    if (std::setlocale (LC_ALL, localeName) == nullptr)
    {
        const auto folder = compiledLocaleFolder();
        if (! folder.empty())
        {
            setenv ("LOCPATH", folder.c_str(), 1);
            std::setlocale (LC_ALL, localeName);
        }
    }
    switched = decimalSeparatorIsComma();
}

CommaLocale::~CommaLocale()
{
    // An empty saved name falls back to the C locale.
    std::setlocale (LC_ALL, previousLocale.empty() ? "C" : previousLocale.c_str());
    if (hadLocPath)
        setenv ("LOCPATH", previousLocPath.c_str(), 1);
    else
        unsetenv ("LOCPATH");
}
} // namespace testsupport
