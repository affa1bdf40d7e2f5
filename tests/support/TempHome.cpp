#include "support/TempHome.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport
{
TempHome::TempHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "murkhollow-home-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary HOME");
    folder = pattern;

    if (const char* home = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = home;
    }
    setenv ("HOME", folder.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");

    // JUCE asks gsettings for the desktop theme when its window system starts and waits only
    // 200 ms for the answer. Without a runtime folder, gsettings' dconf client keeps its cache
    // in ~/.cache/dconf, so a slow gsettings writes into this HOME after a test has looked at
    // it, or after the folder is gone (bringing it back). A runtime folder of the user's, kept
    // for every test as a session keeps /run/user/<uid>, takes that file instead.
    if (std::getenv ("XDG_RUNTIME_DIR") == nullptr)
    {
        const auto runtime = std::filesystem::temp_directory_path() / ("murkhollow-runtime-" + std::to_string (getuid()));
        if (mkdir (runtime.c_str(), 0700) == 0 || errno == EEXIST)
        {
            setRuntimeDir = true;
            setenv ("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
    }
}

TempHome::~TempHome()
{
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
    if (setRuntimeDir)
        unsetenv ("XDG_RUNTIME_DIR");
    if (hadHome)
        setenv ("HOME", previousHome.c_str(), 1);
    else
        unsetenv ("HOME");
}
} // namespace testsupport
