/*
 * Gathers help texts from up to five sources and looks keys up in all of them. These are an empty
 * XML document, an embedded XML resource, two embedded JSON resources, and an optional user JSON
 * file. lookUp() queries the sources in that order; a later source that has the key overwrites
 * title and description, while one without it leaves them as they are. The user file is read once
 * in the constructor and is capped in size and nesting depth before parsing; any refusal is kept
 * as an error text for the overlay to show.
 */
#include "overlays/HelpLibrary.h"

#include "processor/ConfigStore.h"
#include "processor/SharedHelpers.h"
#include "processor/XmlGuard.h"

namespace
{
const char* const emptyHelpXmlText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpResources/>\n";

// A missing or zero-length resource gives an empty text.
juce::String embeddedText (const char* name)
{
    int size = 0;
    if (const auto* data = getEmbeddedResource (name, size); data != nullptr && size > 0)
        return juce::String::fromUTF8 (data, size);
    return {};
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    return juce::XmlDocument (text).getDocumentElement();
}

juce::var parseEmbeddedJson (const char* name)
{
    juce::var result;
    if (const auto text = embeddedText (name); text.isNotEmpty())
        juce::JSON::parse (text, result); // our own data: a parse error just leaves it void
    return result;
}

void lookUpXml (const juce::XmlElement* root, const juce::String& key, juce::String& title,
                juce::String& description)
{
    if (root == nullptr)
        return;

    // The tag comparison ignores case, and every matching child is applied in turn, so the last
    // match wins.
    for (auto* child : root->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (key))
            continue;

        const auto* first = child->getFirstChildElement();
        description = first != nullptr ? first->getText() : juce::String();
        // A matching entry without a title still counts as found, with a placeholder title.
        title = child->hasAttribute ("title") ? child->getStringAttribute ("title")
                                              : juce::String ("Warning: Missing headline");
    }
}

void lookUpJson (const juce::var& source, const juce::String& key, juce::String& title,
                 juce::String& description)
{
    // Expects {"help": {key: {"title": …, "description": …}}}. Any missing level leaves the
    // earlier values untouched.
    const auto help = source.getProperty ("help", {});
    if (! help.isObject())
        return;

    // Unlike the XML lookup, the key must match the property name exactly.
    const auto entry = help.getProperty (juce::Identifier (key), {});
    if (! entry.isObject())
        return;

    const auto* object = entry.getDynamicObject();
    title = object->hasProperty ("title") ? object->getProperty ("title").toString()
                                          : juce::String ("Error: title");
    description = object->hasProperty ("description") ? object->getProperty ("description").toString()
                                                      : juce::String ("Error: description");
}
} // namespace

HelpLibrary::HelpLibrary (const juce::File& userFile)
    : emptyHelpXml (parseXmlText (emptyHelpXmlText)),
      builtInHelpXml (parseXmlText (embeddedText ("helpResources_xml"))),
      helpJson (parseEmbeddedJson ("help_json")),
      defaultHelpJson (parseEmbeddedJson ("defaultHelp_json"))
{
    // Only an existing file is read; otherwise the user source stays void and the error stays
    // empty.
    if (userFile.existsAsFile())
        userHelpJson = readUserFile (userFile, userFileError);
}

juce::File HelpLibrary::getDefaultUserFile()
{
    return getDataFolder().getChildFile (juce::String (JucePlugin_Name) + "_help.json");
}

// Counts bracket depth outside strings, skipping escaped quotes, so deeply nested input is refused
// before the parser sees it. For example, {"a":[{}]} gives 3 and "[[" inside a string adds
// nothing. Surplus closers never take the depth below 0.
int HelpLibrary::jsonNestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
    }
    return deepest;
}

juce::var HelpLibrary::readUserFile (const juce::File& file, juce::String& error)
{
    error.clear();
    juce::MemoryBlock content;

    switch (xmlguard::readFileCapped (file, content, maxUserFileBytes))
    {
        case xmlguard::ReadResult::ok: break;
        case xmlguard::ReadResult::missing: return {};
        case xmlguard::ReadResult::tooLarge:
            // The limit is shown in whole KB by integer division.
            error = "The file " + file.getFullPathName() + " is larger than "
                    + juce::String ((int) (maxUserFileBytes / 1024)) + " KB.";
            return {};
        case xmlguard::ReadResult::unreadable:
            error = "The file " + file.getFullPathName() + " cannot be read.";
            return {};
    }

    const auto text = juce::String::createStringFromData (content.getData(), (int) content.getSize());
    // Checked before JSON::parse, so an over-nested file is never parsed.
    if (jsonNestingDepth (text) > maxJsonDepth)
    {
        error = "The file nests deeper than " + juce::String (maxJsonDepth) + " levels.";
        return {};
    }

    juce::var result;
    // On a parse failure the parser's message becomes the error and the user source stays void.
    if (const auto parsed = juce::JSON::parse (text, result); parsed.failed())
    {
        error = parsed.getErrorMessage();
        return {};
    }
    return result;
}

bool HelpLibrary::lookUp (const juce::String& key, juce::String& title, juce::String& description) const
{
    // Cleared first so a miss never returns values from an earlier call; an empty key finds
    // nothing.
    title.clear();
    description.clear();
    if (key.isEmpty())
        return false;

    lookUpXml (emptyHelpXml.get(), key, title, description);
    lookUpXml (builtInHelpXml.get(), key, title, description);
    // The user file is applied last, so it overrides the built-in texts for the keys it has.
    for (const auto* source : { &helpJson, &defaultHelpJson, &userHelpJson })
        lookUpJson (*source, key, title, description);

    // Found means a non-empty title, so a JSON entry without a title counts as found with its
    // placeholder.
    return title.isNotEmpty();
}
