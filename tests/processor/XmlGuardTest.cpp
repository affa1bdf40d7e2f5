/*
 * Exercises the xmlguard helpers: the text check isAcceptableXmlText and the parseXml overloads
 * for strings and raw bytes must agree on which documents pass, and the file reader, the
 * host-block reader and the file writer are checked to apply the same limits. Accepted inputs
 * include comments, CDATA and quoted attributes that only contain text shaped like declarations or
 * markup. Refused inputs are DOCTYPE, ENTITY and ELEMENT declarations and any comment, CDATA
 * section or attribute left open. Depth and size caps are probed exactly at the limit and one past
 * it, and file tests work in a fresh folder that is deleted at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/XmlGuard.h"

namespace
{
// Builds depth opening tags followed by as many closing tags, so nested (3) gives
// <a><a><a></a></a></a>. Only the nesting grows, never the number of siblings.
juce::String nested (int depth)
{
    // std::string grows geometrically; appending to a juce::String this often would not.
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<a>";
        close += "</a>";
    }
    return juce::String (open + close);
}

// getNonexistentChildFile picks a name not yet present, so each test gets its own empty folder
// even if an earlier run left one behind. The caller removes it with deleteRecursively.
juce::File scratchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getNonexistentChildFile ("xmlguard", {});
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (XmlGuard, AcceptsOrdinaryDocuments)
{
    // Most of these hide declaration-like or markup-like text inside a comment, CDATA section or
    // quoted attribute, where the check must treat it as data, not as real markup.
    const char* accepted[] = {
        "<VeskoRiltLabs/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VeskoRiltLabs><ui_scale scale=\"1.25\"/></VeskoRiltLabs>",
        "<a><!-- a comment with <!DOCTYPE inside --><b x=\"1\"/></a>",
        "<a><![CDATA[<!ENTITY x \"y\"> <<< >>>]]></a>",
        "<a title=\"x > y\" other='<b/>'>text &amp; &lt;more&gt; &#65;</a>",
        "<a><b><c><d/></c></b></a>",
    };

    for (auto* text : accepted)
    {
        SCOPED_TRACE (text);
        // Both the text check and the parser are asked, so the two entry points must give the same
        // verdict for every input.
        EXPECT_TRUE (xmlguard::isAcceptableXmlText (text));
        EXPECT_NE (xmlguard::parseXml (juce::String (text)), nullptr);
    }

    // CDATA content comes back verbatim as text, so the declaration-like string was kept as data
    // and never acted on.
    auto parsed = xmlguard::parseXml (juce::String ("<a><![CDATA[<!ENTITY x>]]></a>"));
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getAllSubText(), "<!ENTITY x>");
}

TEST (XmlGuard, RefusesDeclarationsAndBrokenMarkup)
{
    // Covers declarations in any letter case (the lowercase doctype too), declarations appearing
    // inside an element rather than a prologue, and comments, CDATA sections and attribute values
    // that never close.
    const char* refused[] = {
        // The classic entity bomb: JUCE would expand it to gigabytes.
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
        "]><lolz a=\"&lol9;\">&lol9;</lolz>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a>&x;</a>",
        "<!doctype a><a/>",
        "<a><!ENTITY x \"y\"></a>",
        "<!ELEMENT a ANY><a/>",
        "<a><!-- never closed </a>",
        "<a><![CDATA[ never closed </a>",
        "<a x=\"never closed/>",
    };

    for (auto* text : refused)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (xmlguard::isAcceptableXmlText (text));
        EXPECT_EQ (xmlguard::parseXml (juce::String (text)), nullptr);
    }
}

TEST (XmlGuard, LimitsNestingDepth)
{
    // A document exactly maxXmlDepth elements deep is allowed and one level more is not, so the
    // cap is inclusive.
    EXPECT_NE (xmlguard::parseXml (nested (xmlguard::maxXmlDepth)), nullptr);
    EXPECT_EQ (xmlguard::parseXml (nested (xmlguard::maxXmlDepth + 1)), nullptr);

    // Deep enough to overflow the stack of JUCE's recursive parser; must be refused, not crash.
    EXPECT_EQ (xmlguard::parseXml (nested (500000)), nullptr);

    // Siblings do not add up.
    std::string wide ("<a>");
    // Each pass adds two siblings, so 10000 passes give 20000 elements at depth two. They must
    // stay under the cap, which shows depth falls back on each close and is not a running count of
    // tags.
    for (int i = 0; i < 10000; ++i)
        wide += "<b x=\"1\"/><c></c>";
    wide += "</a>";
    EXPECT_NE (xmlguard::parseXml (juce::String (wide)), nullptr);
}

TEST (XmlGuard, LimitsSize)
{
    // Pads <a x="..."/> with y characters to exactly totalBytes UTF-8 bytes: the six-byte head and
    // three-byte tail are subtracted, so totalBytes 100 gives an attribute of 91 characters.
    const auto attributeFor = [] (std::size_t totalBytes) {
        const juce::String head ("<a x=\""), tail ("\"/>");
        return head + juce::String::repeatedString ("y", (int) (totalBytes - (size_t) head.length() - (size_t) tail.length())) + tail;
    };

    const auto atCap = attributeFor (xmlguard::maxXmlBytes);
    // Guards the arithmetic of attributeFor, so the accept/refuse pair below really sits on both
    // sides of maxXmlBytes.
    ASSERT_EQ (atCap.getNumBytesAsUTF8(), xmlguard::maxXmlBytes);
    EXPECT_NE (xmlguard::parseXml (atCap), nullptr);
    EXPECT_EQ (xmlguard::parseXml (attributeFor (xmlguard::maxXmlBytes + 1)), nullptr);

    // An empty string and a null pointer with a nonzero length are both refused instead of parsed.
    EXPECT_EQ (xmlguard::parseXml (juce::String()), nullptr);
    EXPECT_EQ (xmlguard::parseXml (nullptr, 10), nullptr);
}

TEST (XmlGuard, DecodesBytesAsAFileWould)
{
    // The leading bytes must be consumed as a file reader would, and the attribute must then
    // decode to the same UTF-8 text built directly.
    const std::string utf8 = "\xEF\xBB\xBF<a name=\"B\xC3\xA4ss\"/>";
    auto fromUtf8 = xmlguard::parseXml (utf8.data(), utf8.size());
    ASSERT_NE (fromUtf8, nullptr);
    EXPECT_EQ (fromUtf8->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("B\xC3\xA4ss")));

    // UTF-16 must not smuggle a declaration past the check.
    const juce::String hostile ("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>");
    // Writes the same declaration-bearing document as 16-bit code units after two marker bytes, so
    // a scan for single-byte ASCII text would not find the DOCTYPE. The parser must still refuse
    // it.
    juce::MemoryOutputStream utf16;
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);
    for (auto p = hostile.getCharPointer(); ! p.isEmpty(); ++p)
        utf16.writeShort ((short) *p);
    EXPECT_EQ (xmlguard::parseXml (utf16.getData(), utf16.getDataSize()), nullptr);
}

TEST (XmlGuard, ReadsFilesWithinTheCap)
{
    const auto folder = scratchFolder();
    const auto file = folder.getChildFile ("a.xml");
    juce::MemoryBlock content;

    // A missing path and a directory are told apart: the first reports missing, the second
    // unreadable.
    EXPECT_EQ (xmlguard::readFileCapped (file, content), xmlguard::ReadResult::missing);
    EXPECT_EQ (xmlguard::readFileCapped (folder, content), xmlguard::ReadResult::unreadable);
    EXPECT_EQ (xmlguard::parseXmlFile (file), nullptr);

    ASSERT_TRUE (file.replaceWithText ("<a b=\"1\"/>"));
    // The file holds ten bytes, so a cap of 10 reads it and a cap of 9 reports tooLarge. The
    // content is then emptied, not left holding the earlier read.
    EXPECT_EQ (xmlguard::readFileCapped (file, content, 10), xmlguard::ReadResult::ok);
    EXPECT_EQ (content.toString(), "<a b=\"1\"/>");
    EXPECT_EQ (xmlguard::readFileCapped (file, content, 9), xmlguard::ReadResult::tooLarge);
    EXPECT_EQ (content.getSize(), 0u);

    auto parsed = xmlguard::parseXmlFile (file);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getIntAttribute ("b"), 1);

    // A huge file is refused without being read whole.
    {
        // Rewrites the file as 80 blocks of 65536 characters, 5,242,880 bytes plus the nine-byte
        // wrapper, which the check below confirms is over maxXmlBytes.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // FileOutputStream opens an existing file positioned at its end, so the old contents are
        // discarded first.
        out.setPosition (0);
        out.truncate();
        out << "<a x=\"";
        const juce::String block = juce::String::repeatedString ("z", 1 << 16);
        for (int i = 0; i < 80; ++i)
            out << block;
        out << "\"/>";
    }
    EXPECT_GT (file.getSize(), (juce::int64) xmlguard::maxXmlBytes);
    EXPECT_EQ (xmlguard::readFileCapped (file, content), xmlguard::ReadResult::tooLarge);
    EXPECT_EQ (xmlguard::parseXmlFile (file), nullptr);

    // Cleanup only runs if no ASSERT above has already returned from the test.
    folder.deleteRecursively();
}

TEST (XmlGuard, ReadsTheHostStateBlockJuceWrites)
{
    juce::XmlElement state ("ZEFMurkhollow");
    state.setAttribute ("freq", "31.5");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    // The block comes from JUCE's own copyXmlToBinary, so the reader must accept exactly that
    // format and give back an equivalent tree.
    auto parsed = xmlguard::parseXmlFromHostBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&state, false));

    // Hostile or damaged blocks.
    juce::MemoryBlock bomb;
    const juce::String bombText ("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>");
    // Hand-builds the same layout: four magic bytes, a 32-bit length stored little-endian, then
    // the UTF-8 text. The header is valid, so the refusal must come from the XML check itself.
    bomb.append ("\x56\x43\x32\x21", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) bombText.getNumBytesAsUTF8());
    bomb.append (&length, 4);
    bomb.append (bombText.toRawUTF8(), bombText.getNumBytesAsUTF8());
    EXPECT_EQ (xmlguard::parseXmlFromHostBinary (bomb.getData(), (int) bomb.getSize()), nullptr);

    juce::MemoryBlock wrongMagic (block);
    // Flipping the lowest bit of the first byte breaks the magic while leaving everything else
    // intact.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_EQ (xmlguard::parseXmlFromHostBinary (wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);
    // Eight bytes cover only the header and carry none of the text.
    EXPECT_EQ (xmlguard::parseXmlFromHostBinary (block.getData(), 8), nullptr);
    EXPECT_EQ (xmlguard::parseXmlFromHostBinary (nullptr, 100), nullptr);

    // A length field larger than the block reads only what is there.
    juce::MemoryBlock truncated (block.getData(), block.getSize() - 3);
    // With the last three bytes gone, what remains of the text is incomplete and must be refused.
    EXPECT_EQ (xmlguard::parseXmlFromHostBinary (truncated.getData(), (int) truncated.getSize()), nullptr);
}

TEST (XmlGuard, WritesFilesInOurFormatAndInOnePiece)
{
    const auto folder = scratchFolder();
    const auto file = folder.getChildFile ("out.conf");
    ASSERT_TRUE (file.replaceWithText ("old"));

    juce::XmlElement root ("VeskoRiltLabs");
    // The long attribute is forty "5 " pairs trimmed to 79 characters.
    root.createNewChildElement ("ui_scale")->setAttribute ("scale", "1.25");
    // An attribute longer than JUCE's default wrap of 60 but within ours of 255.
    root.createNewChildElement ("snap")->setAttribute ("freq", juce::String::repeatedString ("5 ", 40).trim());

    juce::MemoryBlock written;
    // writeXmlFile also hands back the exact bytes it wrote, which must match what is on disk.
    ASSERT_TRUE (xmlguard::writeXmlFile (root, file, &written));

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, written);

    const auto text = onDisk.toString();
    // Expects the declaration, a blank line, then the root, with only CRLF line endings and the
    // long attribute kept on the element's line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VeskoRiltLabs>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains ("<snap freq=\"5 5 5"));

    auto back = xmlguard::parseXmlFile (file);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&root, false));

    // Only the target remains: the temporary file was renamed over it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder that does not exist cannot be written to, and says so.
    EXPECT_FALSE (xmlguard::writeXmlFile (root, folder.getChildFile ("no/such/folder.conf")));

    folder.deleteRecursively();
}
