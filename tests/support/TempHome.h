#pragma once

#include <string>

namespace testsupport
{
// Points HOME (and the XDG folders JUCE may consult) at a fresh temporary folder for the life of
// the object, so nothing a test writes can reach the real user's configuration. The folder and
// everything in it is removed again on destruction.
class TempHome
{
public:
    TempHome();
    ~TempHome();

    TempHome (const TempHome&) = delete;
    TempHome& operator= (const TempHome&) = delete;

    const std::string& path() const noexcept { return folder; }

private:
    std::string folder;
    std::string previousHome;
    bool hadHome = false;
    bool setRuntimeDir = false;
};
} // namespace testsupport
