#include "support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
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
}

TempHome::~TempHome()
{
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
    if (hadHome)
        setenv ("HOME", previousHome.c_str(), 1);
    else
        unsetenv ("HOME");
}
} // namespace testsupport
