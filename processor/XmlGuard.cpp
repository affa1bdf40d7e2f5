/*
 * Checks XML before it is parsed and writes it out in one shared format. Before juce::XmlDocument
 * sees any text, isAcceptableXmlText scans it once and refuses text over maxXmlBytes, any '<!'
 * declaration other than comments and CDATA, unterminated constructs and element nesting deeper
 * than maxXmlDepth. Files are read under a size cap and host blocks are unwrapped from the
 * copyXmlToBinary layout; both then go through that same scan. Writes go to a temporary file that
 * replaces the target only once it is fully written and flushed.
 */
#include "processor/XmlGuard.h"

namespace
{
juce::XmlElement::TextFormat makeXmlTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = true;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return format;
}
} // namespace

const juce::XmlElement::TextFormat xmlTextFormat = makeXmlTextFormat();

namespace xmlguard
{
namespace
{
using Chars = juce::String::CharPointerType;

// p is taken by value, so the caller's position never moves; running out of text before the
// literal ends counts as no match.
bool startsWith (Chars p, const char* literal)
{
    for (; *literal != 0; ++literal, ++p)
        if (p.isEmpty() || *p != (juce::juce_wchar) (unsigned char) *literal)
            return false;
    return true;
}

// Moves p just past the next occurrence of the terminator; false when there is none.
bool skipPast (Chars& p, const char* terminator)
{
    for (; ! p.isEmpty(); ++p)
    {
        if (startsWith (p, terminator))
        {
            p += (int) std::strlen (terminator);
            return true;
        }
    }
    return false;
}

// Moves p past the '>' that closes a tag, stepping over quoted attribute values (which may hold
// a '>'). Returns the character before the '>' so the caller can tell "<a/>" from "<a>".
bool skipTag (Chars& p, juce::juce_wchar& lastBeforeClose)
{
    // quote holds the opening quote while inside an attribute value. previous ignores whitespace,
    // so "<a />" is still seen as self-closing.
    juce::juce_wchar quote = 0, previous = 0;

    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            ++p;
            lastBeforeClose = previous;
            return true;
        }

        if (! juce::CharacterFunctions::isWhitespace (c))
            previous = c;
    }
    return false;
}
} // namespace

bool isAcceptableXmlText (const juce::String& text)
{
    // The limit is in UTF-8 bytes, checked before the scan.
    if (text.getNumBytesAsUTF8() > maxXmlBytes)
        return false;

    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        // getAndAdvance leaves p just past the '<', so each startsWith below tests what follows
        // it.
        if (p.getAndAdvance() != '<')
            continue;

        // Comments and CDATA are skipped whole, so a '<' inside them is never taken for a tag.
        if (startsWith (p, "!--"))
        {
            if (! skipPast (p, "-->"))
                return false;
        }
        else if (startsWith (p, "![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return false;
        }
        else if (startsWith (p, "!"))
        {
            // DOCTYPE, ENTITY, ELEMENT, ATTLIST ... : only a DTD uses them, and a DTD is how
            // entities get declared. None of our documents has one.
            return false;
        }
        else if (startsWith (p, "?"))
        {
            if (! skipPast (p, "?>"))
                return false;
        }
        else if (startsWith (p, "/"))
        {
            if (! skipPast (p, ">"))
                return false;
            // Only the depth is tracked here; whether opening and closing tags match is left to
            // juce's parser.
            --depth;
        }
        else
        {
            juce::juce_wchar last = 0;
            if (! skipTag (p, last))
                return false;
            // For "<a><b/></a>" depth goes to 1 at <a>, stays 1 at the self-closing <b/>, and
            // returns to 0 at </a>.
            if (last != '/' && ++depth > maxXmlDepth)
                return false;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    if (! isAcceptableXmlText (text))
        return nullptr;
    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, std::size_t numBytes)
{
    // The size is checked before the cast to int.
    if (data == nullptr || numBytes == 0 || numBytes > maxXmlBytes)
        return nullptr;
    return parseXml (juce::String::createStringFromData (data, (int) numBytes));
}

ReadResult readFileCapped (const juce::File& file, juce::MemoryBlock& content, std::size_t maxBytes)
{
    // Cleared first, so every outcome other than ok leaves content empty.
    content.reset();

    if (file.isDirectory())
        return ReadResult::unreadable;
    if (! file.exists())
        return ReadResult::missing;
    if (file.getSize() > (juce::int64) maxBytes)
        return ReadResult::tooLarge;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return ReadResult::unreadable;

    // The file may grow between the size check and the read: read one byte more than allowed
    // so that growth past the cap is seen, and never more than that.
    const auto limit = maxBytes + 1;
    juce::MemoryBlock buffer;
    char chunk[65536];

    for (;;)
    {
        // With maxBytes 100, limit is 101: the first pass asks for 101 bytes, and once 101 have
        // arrived wanted is 0 and the loop stops.
        const auto wanted = (int) juce::jmin ((std::size_t) sizeof (chunk), limit - buffer.getSize());
        if (wanted <= 0)
            break;
        const auto got = in.read (chunk, wanted);
        if (got < 0)
            return ReadResult::unreadable;
        if (got == 0)
            break;
        buffer.append (chunk, (std::size_t) got);
    }

    // More than maxBytes means the file grew past the cap after the size check.
    if (buffer.getSize() > maxBytes)
        return ReadResult::tooLarge;

    content = std::move (buffer);
    return ReadResult::ok;
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    juce::MemoryBlock content;
    if (readFileCapped (file, content) != ReadResult::ok)
        return nullptr;
    return parseXml (content.getData(), content.getSize());
}

std::unique_ptr<juce::XmlElement> parseXmlFromHostBinary (const void* data, int sizeInBytes)
{
    // The layout of juce::AudioProcessor::copyXmlToBinary.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    // A block needs more than 8 bytes: the 4-byte magic, the 4-byte text length, then the text.
    if (data == nullptr || sizeInBytes <= 8
        || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return nullptr;

    // The stated length is clipped to the bytes present: sizeInBytes 20 and stringLength 50 give
    // 12.
    const auto length = juce::jmin (sizeInBytes - 8, stringLength);
    if ((std::size_t) length > maxXmlBytes)
        return nullptr;

    return parseXml (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, length));
}

juce::String toFileText (const juce::XmlElement& xml)
{
    return xml.toString (xmlTextFormat);
}

bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file, juce::MemoryBlock* bytesWritten)
{
    const auto text = toFileText (xml);
    const auto numBytes = text.getNumBytesAsUTF8();

    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (text.toRawUTF8(), numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // The target is replaced only after a complete, flushed write, so any earlier failure leaves
    // it as it was.
    if (! temp.overwriteTargetFileWithTemporary())
        return false;

    // Hands back exactly the bytes that went to the file.
    if (bytesWritten != nullptr)
        bytesWritten->replaceAll (text.toRawUTF8(), numBytes);
    return true;
}
} // namespace xmlguard
