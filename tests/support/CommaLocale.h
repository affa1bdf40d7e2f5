#pragma once

#include <string>

namespace testsupport
{
// Switches the C locale of the test process to one whose decimal separator is a comma
// (de_DE.UTF-8) for the life of the object and restores the previous locale afterwards. When the
// system has no such locale installed, it is compiled with localedef into a temporary folder
// named by LOCPATH. active() tells whether the switch worked (no localedef, no locale sources).
class CommaLocale
{
public:
    CommaLocale();
    ~CommaLocale();

    CommaLocale (const CommaLocale&) = delete;
    CommaLocale& operator= (const CommaLocale&) = delete;

    bool active() const noexcept { return switched; }

private:
    std::string previousLocale;
    std::string previousLocPath;
    bool hadLocPath = false;
    bool switched = false;
};
} // namespace testsupport
