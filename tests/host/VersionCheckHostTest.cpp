// The plug-in's version check seen from a host: the service is a scripted loopback server named in
// the product configuration; the automatic check is switched by "global.conf".
#include <gtest/gtest.h>

#include <map>

#include "PluginHost.h"
#include "support/GuiTest.h"
#include "support/LoopbackServer.h"

namespace
{
using testhost::Format;
using testsupport::LoopbackServer;

class VersionCheckHost : public ::testing::TestWithParam<Format>
{
};

juce::File dataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vesko Rilt Labs");
}

void writeXml (const juce::String& fileName, const juce::String& content)
{
    const auto file = dataFolder().getChildFile (fileName);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskoRiltLabs>" + content + "</VeskoRiltLabs>\n"));
}

// The product configuration pointing at the server; "global.conf" with the automatic check on or
// left at its defaults (no file).
void prepareFiles (const LoopbackServer& server, bool automaticCheck)
{
    dataFolder().deleteRecursively();
    writeXml ("ZEF Murkhollow.conf", "<update_check base_url=\"" + server.baseUrl() + "\"/>");
    if (automaticCheck)
        writeXml ("global.conf", "<checkForUpdate>1</checkForUpdate>");
}

juce::String storedCheck (const juce::String& key)
{
    const auto xml = juce::parseXML (dataFolder().getChildFile ("ZEF Murkhollow.conf"));
    if (xml == nullptr)
        return {};
    auto* section = xml->getChildByName ("last_update_check");
    return section != nullptr ? section->getStringAttribute (key) : juce::String();
}

struct OpenEditor
{
    explicit OpenEditor (Format format)
    {
        juce::String error;
        plugin = testhost::loadPlugin (format, 44100.0, 512, &error);
        if (plugin == nullptr)
            return;
        editor.reset (plugin->createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
        }
    }

    ~OpenEditor() { close(); }

    // Returns how long closing the editor took, in milliseconds.
    double close()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor = nullptr;
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        plugin = nullptr;
        return took;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

LoopbackServer::Reply reply (const std::string& body, bool hang = false)
{
    LoopbackServer::Reply r;
    r.body = body;
    r.hang = hang;
    return r;
}

// Every file of the data folder, with its contents.
std::map<juce::String, juce::MemoryBlock> dataFolderFiles()
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator (dataFolder(), true, "*", juce::File::findFiles))
        entry.getFile().loadFileAsData (files[entry.getFile().getRelativePathFrom (dataFolder())]);
    return files;
}

// Whether a thread of this process has the name: the plug-in's version check runs on one named
// "url", which ends once its answer has been handled.
bool threadRunning (const juce::String& name)
{
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                           juce::File::findDirectories))
        if (task.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            return true;
    return false;
}
} // namespace

TEST_P (VersionCheckHost, DefaultSettingsAskNothing)
{
    LoopbackServer server;
    server.replyAlways (reply ("1.0.10"));
    prepareFiles (server, false);
    OpenEditor open (GetParam());
    ASSERT_NE (open.editor, nullptr);
    testsupport::pumpMessages (2000);
    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_TRUE (storedCheck ("time").isEmpty());
}

TEST_P (VersionCheckHost, AutomaticCheckAsksOnceAndStoresTheAnswer)
{
    LoopbackServer server;
    server.replyAlways (reply ("1.0.10"));
    prepareFiles (server, true);
    OpenEditor open (GetParam());
    ASSERT_NE (open.editor, nullptr);
    EXPECT_TRUE (testsupport::pumpUntil ([] { return storedCheck ("time").isNotEmpty(); }, 10000));
    testsupport::pumpMessages (500);
    EXPECT_EQ (server.getRequestLines(), juce::StringArray ({ "GET /api/version.php?p=ZEF%20Murkhollow HTTP/1.1" }));
    EXPECT_EQ (storedCheck ("version"), "1.0.10");
    EXPECT_NEAR ((double) storedCheck ("time").getLargeIntValue(), (double) juce::Time::currentTimeMillis(), 60000.0);
}

TEST_P (VersionCheckHost, ClosingWhileTheServerHangsIsPrompt)
{
    LoopbackServer server;
    server.replyAlways (reply ("1.0.10", true));
    prepareFiles (server, true);
    OpenEditor open (GetParam());
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return server.getRequestCount() == 1; }, 10000));
    testsupport::pumpMessages (100);
    // A close may wait up to a second for a check under way; one that waited for the server (which
    // never answers here) would have the editor give the check up by force once its 2000 ms have
    // passed. The rest is margin for the rest of the close on a busy machine.
    EXPECT_LT (open.close(), 2000.0);
    testsupport::pumpMessages (100);
    EXPECT_EQ (storedCheck ("version"), "1.0.9");
    EXPECT_TRUE (storedCheck ("time").isEmpty());
}

// The server promises six bytes, sends "1.0.1" and stalls past the plug-in's time limit: the check
// fails and leaves the data folder as it was.
TEST_P (VersionCheckHost, AReplyCutOffByAStallStoresNothing)
{
    LoopbackServer server;
    auto stalled = reply ("1.0.1");
    stalled.declaredLength = 6;
    stalled.stallMs = 5000;
    server.replyAlways (stalled);
    prepareFiles (server, true);
    OpenEditor open (GetParam());
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return server.getRequestCount() == 1; }, 10000));
    const auto filesBefore = dataFolderFiles();
    ASSERT_TRUE (testsupport::pumpUntil ([] { return ! threadRunning ("url"); }, 10000));
    EXPECT_EQ (storedCheck ("version"), "1.0.9");
    EXPECT_TRUE (storedCheck ("time").isEmpty());
    EXPECT_TRUE (dataFolderFiles() == filesBefore);
    EXPECT_EQ (server.getRequestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P (Formats, VersionCheckHost, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });
