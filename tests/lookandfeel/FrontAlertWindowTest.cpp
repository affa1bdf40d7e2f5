/*
 * Checks FrontAlertWindow::wrapText with the overlay look's alert message font. Each case gives a
 * text, a width, a minimum line count and an optional extra check. Every result must keep the
 * characters in order, keep each line within the width and pass the case's own check.
 */
#include <gtest/gtest.h>

#include "lookandfeel/FrontAlertWindow.h"
#include "lookandfeel/LookAndFeelOverlay.h"

using namespace juce;

namespace
{
// Spaces and newlines are the only characters wrapping may add or drop, so stripping both from
// input and output lets one comparison prove nothing else was lost or moved.
String withoutBreaks (const String& s)
{
    return s.removeCharacters (" \n");
}
} // namespace

// A message is broken into lines no wider than asked, losing and reordering nothing: at spaces
// where it can, after a '/' in a long path, anywhere in a long name without either; what fits
// stays as it was.
TEST (FrontAlertWindow, WrapsEveryLineToTheWidth)
{
    LookAndFeelOverlay lf;
    const auto font = lf.getAlertWindowMessageFont();
    const String longName = String::repeatedString ("x", 240);
    // Twelve folder names give a path of many slashes and no spaces, so it must break inside
    // itself to fit 300.
    const String longPath = String::repeatedString ("PluginFolder/", 12) + "preset.xml";

    struct Case
    {
        const char* name;
        String text;
        float width;
        int lines; // at least
        std::function<void (const StringArray&)> more;
    };
    const Case cases[] = {
        { "short text stays", "The local data package has been exported.", 400.0f, 1,
          [] (const StringArray& l) { EXPECT_EQ (l.joinIntoString ("\n"), "The local data package has been exported."); } },
        { "its own line breaks stay", "First line.\n\nThird line.", 400.0f, 3,
          [] (const StringArray& l) { EXPECT_EQ (l, StringArray ({ "First line.", "", "Third line." })); } },
        { "a long name without spaces", "The data folder holds a symbolic link, \"" + longName + "\", which a package cannot keep.",
          300.0f, 6, {} },
        { "a long path breaks after its slashes", "The path of \"" + longPath + "\" is longer than the system allows.", 300.0f,
          4,
          [] (const StringArray& l)
          {
              for (const auto& line : l)
              {
                  // Each path line other than the one holding the file name must end in '/',
                  // meaning every break came just after a slash.
                  if (line.containsChar ('/') && ! line.contains ("preset.xml"))
                  {
                      EXPECT_TRUE (line.endsWithChar ('/')) << line;
                  }
              }
          } },
        { "long prose", String::repeatedString ("All settings and presets will be gone. ", 20), 300.0f, 8, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto wrapped = FrontAlertWindow::wrapText (c.text, font, c.width);
        const auto lines = StringArray::fromLines (wrapped);
        EXPECT_GE (lines.size(), c.lines) << wrapped;
        EXPECT_EQ (withoutBreaks (wrapped), withoutBreaks (c.text));
        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), c.width) << line;
        if (c.more)
            c.more (lines);
    }
}
