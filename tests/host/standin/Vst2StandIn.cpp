// A VST2 host of our own, small enough to see every call the plug-in makes on its host callback.
// It is built twice: once under a file name that holds "reaper", where it answers REAPER's vendor
// opcode as REAPER does, and once under a plain name, where the plug-in must never use that
// opcode. It loads the built VST2 library with dlopen and drives it through its dispatcher.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include "hosts/FakeReaper.h"
#include "support/TempHome.h"

#ifndef MURKHOLLOW_STANDIN_IS_REAPER
 #error "build this host with MURKHOLLOW_STANDIN_IS_REAPER set to 0 or 1"
#endif

namespace
{
using fakereaper::world;

constexpr bool isReaper = MURKHOLLOW_STANDIN_IS_REAPER != 0;
constexpr unsigned vendorOpcode = 0xdeadbeef, functionLookup = 0xdeadf00d, parentLookup = 0xdeadf00e;

struct HostCall
{
    AEffect* effect;
    unsigned opcode, index;
    VstIntPtr value;
    std::string name;
};

// What the host callback has seen, and how it answers.
struct Host
{
    std::vector<HostCall> vendorCalls; // REAPER's opcode only
    int allCalls = 0;
    VstIntPtr version = 2400;
};

Host host;

VstIntPtr audioMaster (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float)
{
    ++host.allCalls;
    if (opcode == audioMasterVersion)
        return host.version;
    if ((unsigned) opcode != vendorOpcode)
        return 0;

    host.vendorCalls.push_back ({ effect, (unsigned) opcode, (unsigned) index, value,
                                  (unsigned) index == functionLookup && ptr != nullptr ? static_cast<const char*> (ptr) : "" });
    if (! isReaper)
        return 0;
    // REAPER takes the function lookup with any effect pointer, JUCE's forwarder passes its own.
    if ((unsigned) index == functionLookup && ptr != nullptr)
        return reinterpret_cast<VstIntPtr> (fakereaper::lookup (static_cast<const char*> (ptr)));
    if ((unsigned) index == parentLookup && effect != nullptr)
        return reinterpret_cast<VstIntPtr> (fakereaper::parent ((int) value));
    return 0;
}

using EntryPoint = AEffect* (*) (audioMasterCallback);

EntryPoint loadEntry()
{
    void* library = dlopen (MURKHOLLOW_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    return reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
}

VstIntPtr dispatch (AEffect* e, int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
{
    return e->dispatcher (e, opcode, index, value, ptr, opt);
}

std::vector<std::string> lookedUpNames()
{
    std::vector<std::string> names;
    for (const auto& c : host.vendorCalls)
        if (c.index == functionLookup)
            names.push_back (c.name);
    return names;
}

size_t parentLookups()
{
    size_t n = 0;
    for (const auto& c : host.vendorCalls)
        n += c.index == parentLookup ? 1 : 0;
    return n;
}

// Opens an instance as a host does before it plays.
AEffect* openInstance()
{
    static const EntryPoint entry = loadEntry();
    if (entry == nullptr)
        return nullptr;
    auto* effect = entry (audioMaster);
    if (effect == nullptr)
        return nullptr;
    dispatch (effect, effOpen);
    dispatch (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch (effect, effSetBlockSize, 0, 512);
    return effect;
}

size_t saveChunk (AEffect* effect)
{
    void* chunk = nullptr;
    return (size_t) dispatch (effect, effGetChunk, 0, 0, &chunk);
}

} // namespace

TEST (Vst2StandIn, HostThatAnswersVersionZeroGetsNoPluginAndNoFiles)
{
    host.version = 0;
    static const EntryPoint entry = loadEntry();
    ASSERT_NE (entry, nullptr) << dlerror();
    EXPECT_EQ (entry (audioMaster), nullptr);
    EXPECT_TRUE (host.vendorCalls.empty());

    // Nothing was made, so nothing was written to the user's folders.
    for (const auto& item : std::filesystem::recursive_directory_iterator (std::getenv ("HOME")))
        EXPECT_FALSE (item.is_regular_file()) << item.path();
}

TEST (Vst2StandIn, FunctionsAreLookedUpBeforeTheEntryReturnsOnlyInReaper)
{
    world().reset();
    auto* effect = openInstance();
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->magic, kEffectMagic);

    if (isReaper)
    {
        // openInstance asks nothing of REAPER: every lookup came from the entry point.
        EXPECT_EQ (lookedUpNames(), fakereaper::apiNames);
        for (const auto& c : host.vendorCalls)
            EXPECT_EQ (c.effect, effect);
    }
    else
    {
        EXPECT_TRUE (host.vendorCalls.empty());
    }
    dispatch (effect, effClose);
}

TEST (Vst2StandIn, ParentsAreAskedForOnStateAndResumeUntilANameIsTaken)
{
    world().reset();
    auto* effect = openInstance();
    ASSERT_NE (effect, nullptr);
    const auto lookups = lookedUpNames().size();

    // No take and an unnamed track: REAPER is asked each time, the name stays automatic.
    EXPECT_GT (saveChunk (effect), 0u);
    dispatch (effect, effMainsChanged, 0, 1);
    dispatch (effect, effMainsChanged, 0, 0);
    const auto askedWhileUnnamed = parentLookups();
    EXPECT_EQ (askedWhileUnnamed, isReaper ? 4u : 0u); // take, then track, twice

    world().trackName = "Bass";
    saveChunk (effect);
    EXPECT_EQ (parentLookups(), isReaper ? askedWhileUnnamed + 2 : 0u);

    // Named now: neither saving nor resuming asks REAPER again.
    const auto askedWhenNamed = parentLookups();
    saveChunk (effect);
    dispatch (effect, effMainsChanged, 0, 1);
    dispatch (effect, effMainsChanged, 0, 0);
    EXPECT_EQ (parentLookups(), askedWhenNamed);

    EXPECT_EQ (lookedUpNames().size(), lookups); // the table was filled once, at the entry
    EXPECT_TRUE (world().takeNameCalls.empty());  // there never was a take
    EXPECT_EQ (world().trackInfoCalls.size(), isReaper ? 3u : 0u);
    for (const auto& c : host.vendorCalls)
        if (c.index == parentLookup)
            EXPECT_EQ (c.effect, effect);
    dispatch (effect, effClose);
}

#if MURKHOLLOW_STANDIN_IS_REAPER
TEST (Vst2StandIn, TakeNameComesBeforeTheTrackName)
{
    world().reset();
    world().take = &world().takeObject;
    world().takeName = "Take 1";
    world().trackName = "Bass";
    auto* effect = openInstance();
    ASSERT_NE (effect, nullptr);
    dispatch (effect, effMainsChanged, 0, 1);
    ASSERT_EQ (world().takeNameCalls.size(), 1u);
    EXPECT_EQ (world().takeNameCalls[0], &world().takeObject);
    EXPECT_TRUE (world().trackInfoCalls.empty());
    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);
}
#endif

TEST (Vst2StandIn, VendorRequestsEightAndTwentySeven)
{
    auto* effect = openInstance();
    ASSERT_NE (effect, nullptr);

    // Parameters by host index: 0 Frequency (continuous), 1 Bypass, 6 Mix (0..100 %), 7 Dynamic,
    // 11 Phase ("Min. Phase" / "Mix. Phase"), 14 Analyzer Smoothing (three values).
    const struct
    {
        int request;
        VstIntPtr parameter;
        const char* text;
        VstIntPtr answer;
        const char* reply;
    } requests[] = {
        { 8, 0, nullptr, 0, nullptr },
        { 8, 6, nullptr, 0, nullptr },
        { 8, 1, nullptr, 0xbeef, nullptr },
        { 8, 7, nullptr, 0xbeef, nullptr },
        { 8, 14, nullptr, 0xbeef, nullptr },
        { 8, -1, nullptr, 0, nullptr },
        { 8, 16, nullptr, 0, nullptr },
        { 8, (VstIntPtr) 0x100000001LL, nullptr, 0, nullptr },
        { 27, 6, "25", 0xbeef, "0.250000" },
        { 27, 11, "Mix. Phase", 0xbeef, "1.000000" },
        { 27, 6, "loud", 0xbeef, "" },
        { 27, 16, "25", 0xbeef, "" },
        { 27, (VstIntPtr) 0x100000006LL, "25", 0xbeef, "" },
        { 9, 6, "25", 0, "25" },
    };
    for (const auto& r : requests)
    {
        char buffer[256];
        std::memset (buffer, 'Z', sizeof (buffer));
        if (r.text != nullptr)
            std::strcpy (buffer, r.text);
        EXPECT_EQ (dispatch (effect, effVendorSpecific, r.request, r.parameter, buffer, 0.5f), r.answer)
            << r.request << " " << r.parameter;
        if (r.reply != nullptr)
            EXPECT_STREQ (buffer, r.reply) << r.request << " " << r.parameter;
        EXPECT_EQ (buffer[255], 'Z');
    }
    // Parsing changed no parameter.
    EXPECT_FLOAT_EQ (effect->getParameter (effect, 6), 1.0f);
    dispatch (effect, effClose);
}

TEST (Vst2StandIn, AWholeSessionUsesReapersOpcodeOnlyInReaper)
{
    world().reset();
    auto* effect = openInstance();
    ASSERT_NE (effect, nullptr);
    saveChunk (effect);
    dispatch (effect, effMainsChanged, 0, 1);
    char buffer[256] = "25";
    dispatch (effect, effVendorSpecific, 27, 6, buffer, 0.0f);
    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);

    EXPECT_GT (host.allCalls, 1);
    if (isReaper)
        EXPECT_FALSE (host.vendorCalls.empty());
    else
        EXPECT_TRUE (host.vendorCalls.empty());
}

int main (int argc, char** argv)
{
    testsupport::TempHome home;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
