/*
 * Checks what HelpLibrary returns for each help key: the built-in texts with no user file, the
 * fallbacks for unknown keys and case, per-member overrides from a user JSON file, and the refusal
 * of a broken, too deep or too large user file while built-in help keeps answering. It also checks
 * the bracket-depth counter used for that refusal and where the default user file lies. Each test
 * builds its own library, and the tests that use a user file write it to the temp folder first and
 * delete it at the end.
 */
#include <gtest/gtest.h>

#include "overlays/HelpLibrary.h"

namespace
{
// One expected lookup result: a key and the exact title and description lookUp must return for it
// when no user file is given.
struct HelpRow
{
    const char* key;
    const char* title;
    const char* description;
};

// The effective texts of every key the editors register.
const HelpRow effectiveHelp[] = {
        { "fullscreen", "FullScreen Mode",
          "Enters/Exits fullscreen mode. Fullscreen mode can also be closed via the ESC key." },
        { "display", "Filter Magnitude Display",
          "The thick curve represents the filter's magnitude response.\nInput and output spectra, if enabled, appear in X-Ray style. The estimated level of DC content is shown left hand of the display.\n\nThe display can be clicked to freeze the animation and show a pointing crosshair for detailed inspection of the spectrum." },
        { "resize", "Plugin Window Resize",
          "Resizes the plugin window" },
        { "resizeH", "Plugin Window Resize",
          "Resizes the plugin window" },
        { "resizeV", "Plugin Window Resize",
          "Resizes the plugin window" },
        { "resizeHandle", "Resize Handle",
          "Drag this handle to resize the plugin window." },
        { "frequency", "Frequency",
          "Controls the highpass filter cutoff frequency, specified as the point at which the filter reaches -3.0dB of attenuation." },
        { "slope", "Slope",
          "Controls filter slope." },
        { "mix", "Mix",
          "Dry/Wet control" },
        { "dynamic", "Dynamic",
          "Activates a dynamic bump compensating the energy removed by the filter." },
        { "energy", "Energy Compensation",
          "Scales the energy compensation produced by the Bump, Even, Odd and Subharmonic generators." },
        { "odd", "Exciter: Odd Harmonics",
          "Replaces the low frequency content removed by the filter with an odd numbered harmonic series." },
        { "even", "Exciter: Even Harmonics",
          "Replaces the low frequency content removed by the filter with an even numbered harmonic series." },
        { "sub", "Exciter: Sub-Harmonic",
          "Replaces the low frequency content removed by the filter with a sub-harmonic one octave below input. This sub-harmonic comes with its own series of odd numbered harmonics." },
        { "dc", "DC Level Indicator",
          "Estimates the DC level in the input. Note that the detection of DC in finite length signals is somewhat limited, it can produce false positives." },
        { "min", "Minimum Phase",
          "Switches the main filter to minimum phase operation. In this mode, latency is zero, but phase distortion is introduced in dependence of the filter's frequency magnitude curve (with sharper curves generating sharper phase distortion)." },
        { "lin", "Mixed Phase",
          "Switches the main filter to mixed phase operation. This mode introduces some latency, but makes sure phase distortion above 50Hz remains linear vs frequency." },
        { "bypass", "Bypass",
          "Bypasses all audio processing." },
        { "bypassall", "Bypass All",
          "Bypasses all ZEF Murkhollow instances." },
        { "analyzerIn", "Analyser: Input",
          "Shows the input spectrum." },
        { "analyzerOut", "Analyser: Output",
          "Shows the output spectrum." },
        { "abStates", "A/B States",
          "A/B allows to switch between two parameter states, i.e. quickly compare alternative control settings.\n\rA>B or B<A copies one state to another." },
        { "help", "Inline Help Tooltips",
          "Shows detailed information tooltips for all elements of the user interface.\n\rHover the mouse cursor over the control of interest to show additional information. Clicking the help button again hides the tooltips." },
        { "presetManagement", "Preset management",
          "Preset list. Alternatively, up/down buttons can be used to cycle through the list.\n\rRight click to open a context menu with advanced management options for creation of user defined presets, overwriting the default preset, and more." },
        { "settings", "Preferences",
          "The preferences dialog offers access to various preferences, data import/export, version info, and more." },
        { "undoRedo", "Undo/Redo",
          "The undo/redo buttons allow to navigate previous control states. A detailed description of the event is shown in a tooltip.\n\rNote: Certain controls are not being tracked by the undo history (e.g. \"Bypass\")." },
};

// Only builds the path in the system temp folder; callers create the file with replaceWithText and
// delete it themselves.
juce::File tempFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}
} // namespace

// An empty File means only the built-in sources answer, so every row must match them exactly.
TEST (HelpLibrary, EffectiveTextsOfEveryKey)
{
    HelpLibrary library ({});
    for (const auto& row : effectiveHelp)
    {
        juce::String title, description;
        // ASSERT rather than EXPECT: after a failed lookup the checks below would compare strings
        // left over from the previous row.
        ASSERT_TRUE (library.lookUp (row.key, title, description)) << row.key;
        EXPECT_EQ (title, juce::String (row.title)) << row.key;
        EXPECT_EQ (description, juce::String (row.description)) << row.key;
    }
    // Giving no user file is not a refusal, so no error text is recorded.
    EXPECT_TRUE (library.getUserFileError().isEmpty());
}

TEST (HelpLibrary, SourcesAndFallbacks)
{
    juce::String title, description;
    HelpLibrary library ({});
    EXPECT_FALSE (library.lookUp ("noSuchKey", title, description));
    EXPECT_FALSE (library.lookUp ({}, title, description));
    // The XML sources match keys ignoring case, the JSON sources exactly: "SETTINGS" only
    // reaches the built-in XML.
    ASSERT_TRUE (library.lookUp ("SETTINGS", title, description));
    // "Settings", not the "Preferences" that the lowercase key returns: the uppercase key misses
    // the exact-match JSON source that holds the effective text and falls through to the XML one.
    EXPECT_EQ (title, "Settings");
}

// A user entry replaces a key's texts member by member; keys the file does not name keep their
// built-in texts.
TEST (HelpLibrary, UserFileOverridesAndReportsMissingMembers)
{
    const auto file = tempFile ("user_help_override.json");
    file.replaceWithText (R"({ "help": { "mix": { "title": "My Mix" },
                                          "slope": { "description": "only text" },
                                          "settings": { "title": "*BLIND*", "description": "" } } })");
    HelpLibrary library (file);
    EXPECT_TRUE (library.getUserFileError().isEmpty());

    juce::String title, description;
    ASSERT_TRUE (library.lookUp ("mix", title, description));
    EXPECT_EQ (title, "My Mix");
    // The file gave mix only a title, and the missing description is shown as "Error: description"
    // instead of the built-in "Dry/Wet control".
    EXPECT_EQ (description, "Error: description");
    ASSERT_TRUE (library.lookUp ("slope", title, description));
    EXPECT_EQ (title, "Error: title");
    EXPECT_EQ (description, "only text");
    // An empty description is accepted as given, so a blind entry needs no error text.
    ASSERT_TRUE (library.lookUp ("settings", title, description));
    EXPECT_EQ (title, "*BLIND*");
    ASSERT_TRUE (library.lookUp ("frequency", title, description));
    EXPECT_EQ (title, "Frequency");
    file.deleteFile();
}

// A user file that cannot be used is refused with a reason; the built-in help keeps working.
TEST (HelpLibrary, RefusedUserFiles)
{
    // 100000 opening brackets, then as many closing ones: valid JSON nested far past maxJsonDepth.
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    // The enclosing object adds one level, so maxJsonDepth - 1 arrays bring the file to exactly
    // maxJsonDepth, which must still be accepted.
    const auto justDeepEnough = "{ \"help\": " + juce::String::repeatedString ("[", HelpLibrary::maxJsonDepth - 1)
                                + juce::String::repeatedString ("]", HelpLibrary::maxJsonDepth - 1) + " }";
    // The title alone is maxUserFileBytes characters, so the surrounding JSON pushes the file over
    // the limit.
    const auto oversized = "{ \"help\": { \"mix\": { \"title\": \""
                           + juce::String::repeatedString ("x", (int) HelpLibrary::maxUserFileBytes) + "\" } } }";

    // reason is a substring the error must contain; an empty reason matches any error text,
    // including the empty one of an accepted file.
    struct Case { const char* name; juce::String text; bool refused; const char* reason; };
    const Case cases[] = {
        { "invalid", "{ \"help\": { \"mix\": ", true, "" },
        { "deep", deep, true, "deeper" },
        { "oversized", oversized, true, "larger" },
        { "depth at the limit", justDeepEnough, false, "" },
    };

    for (const auto& c : cases)
    {
        const auto file = tempFile (juce::String ("user_help_") + c.name + ".json");
        file.replaceWithText (c.text);
        HelpLibrary library (file);
        EXPECT_EQ (library.getUserFileError().isNotEmpty(), c.refused) << c.name;
        EXPECT_TRUE (library.getUserFileError().contains (c.reason)) << c.name << ": " << library.getUserFileError();

        juce::String title, description;
        // Every case must still give mix its built-in title, whether the file was refused or, as
        // in the deep case, accepted without naming mix.
        EXPECT_TRUE (library.lookUp ("mix", title, description)) << c.name;
        EXPECT_EQ (title, "Mix") << c.name;
        file.deleteFile();
    }
}

// Counts the deepest nesting of braces and brackets outside string literals.
TEST (HelpLibrary, NestingDepthIgnoresBracketsInStrings)
{
    EXPECT_EQ (HelpLibrary::jsonNestingDepth ("{}"), 1);
    // Object, array, object gives 3; the brackets and braces inside the string, including those
    // after the escaped quote, are not counted.
    EXPECT_EQ (HelpLibrary::jsonNestingDepth (R"({"a": [1, {"b": "[[[[\"{{"}]})"), 3);
    EXPECT_EQ (HelpLibrary::jsonNestingDepth ("\"no brackets\""), 0);
}

// Only the last two path parts are checked, so the test does not depend on where the maker's
// folder lies.
TEST (HelpLibrary, UserFileLivesInTheMakersFolder)
{
    EXPECT_EQ (HelpLibrary::getDefaultUserFile().getFileName(), "ZEF Murkhollow_help.json");
    EXPECT_EQ (HelpLibrary::getDefaultUserFile().getParentDirectory().getFileName(), "Vesko Rilt Labs");
}
