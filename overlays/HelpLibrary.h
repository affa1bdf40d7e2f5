#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

// The help texts of the dynamic help tips, from five sources read once: an empty XML document,
// the built-in XML, the embedded "help_json" and "defaultHelp_json", and the user's optional
// "<plug-in name>_help.json" in the maker's data folder. A later source that has a key
// overrides both title and description of an earlier one.
class HelpLibrary
{
public:
    // The user's file is read only up to this size and nested no deeper than this: JUCE's JSON
    // parser recurses once per level, and a deep file would run the host's stack dry.
    static constexpr std::size_t maxUserFileBytes = 256 * 1024;
    static constexpr int maxJsonDepth = 32;

    // userFile: the user's help file; a missing file is no error.
    explicit HelpLibrary (const juce::File& userFile);

    // The help file of this plug-in in the maker's data folder.
    static juce::File getDefaultUserFile();

    // Title and description of the key; false when no source has it.
    bool lookUp (const juce::String& key, juce::String& title, juce::String& description) const;

    // Why the user's file was refused (for the "Help.json Error" box); empty when it was read
    // or is missing.
    const juce::String& getUserFileError() const noexcept { return userFileError; }

    // Parses the user's file with the limits above; the reason in error when it is refused.
    static juce::var readUserFile (const juce::File& file, juce::String& error);

    // Deepest nesting of arrays and objects in JSON text (brackets inside strings do not count).
    static int jsonNestingDepth (const juce::String& text);

private:
    std::unique_ptr<juce::XmlElement> emptyHelpXml, builtInHelpXml;
    juce::var helpJson, defaultHelpJson, userHelpJson;
    juce::String userFileError;
};
