// The REAPER binding of a processor, driven through a fake REAPER: the host context's interface
// and references, the function table, naming after the take or track, REAPER's view of whether
// audio runs, transport control, and the VST2 vendor requests.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "hosts/FakeReaper.h"
#include "hosts/ReaperHost.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"

namespace
{
using fakereaper::world;

// The processor base with the product's parameters and no engines: counts what one apply pass
// hands to the engines.
class CountingProcessor : public VeskoRiltLabsAudioProcessor
{
public:
    // Uses the product's own parameter set on a stereo in/out layout, so ProductParams indices
    // address the same parameters as in the product.
    CountingProcessor()
        : VeskoRiltLabsAudioProcessor (ZefBrightfellAudioProcessor::createParams(),
                                       BusesProperties()
                                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    // Called once for each parameter an apply pass hands on. The test zeroes changes before a pass
    // and reads it afterwards.
    void parameterChanged (int) override { ++changes; }
    int changes = 0;
};


// Every test starts as a fresh REAPER process would.
class ReaperFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Forgets the loaded function table before resetting the fake, so a table filled in an
        // earlier test cannot let this one bind without doing its own lookups.
        reaper::forgetApiForTesting();
        world().reset();
    }
    // Clears the table again so later tests outside this fixture, such as the vendor-request and
    // executable tests, start with no table loaded.
    void TearDown() override { reaper::forgetApiForTesting(); }
};

void bindTo (VeskoRiltLabsAudioProcessor& p, fakereaper::Context& context)
{
    // Hands the fake context to the processor as the FUnknown pointer that setIHostApplication
    // takes.
    p.setIHostApplication (static_cast<Steinberg::FUnknown*> (&context));
}
} // namespace

//==============================================================================================
// Binding

struct BindingCase
{
    const char* name;
    // Binds with nullptr instead of the context.
    bool nullContext;
    // Whether the fake context answers the query for REAPER's interface.
    bool offersInterface;
    // Removes GetCursorPosition from the fake, so the function table cannot be completed.
    bool cursorPositionMissing;
    bool callAgain;      // the bound instance is handed a second REAPER context
    bool secondInstance; // a second instance binds through the same context
    bool bound;          // both instances
    // Names looked up during the whole test. When the table was attempted this is 10, and the
    // names must then equal apiNames in order.
    size_t lookups;
    // References held on the context by both instances together while they are alive; each bound
    // instance holds one.
    int referencesWhileAlive;
};

// Lets gtest print a failing case by its name.
void PrintTo (const BindingCase& c, std::ostream* os) { *os << c.name; }

class ReaperBinding : public ReaperFixture, public ::testing::WithParamInterface<BindingCase>
{
};

// After the inner scope both processors are destroyed, so every reference taken on either context
// must have been released by then.
TEST_P (ReaperBinding, BindsOnlyToReaperAndBalancesItsReferences)
{
    const auto& c = GetParam();
    // Must be set before binding, because the lookups run inside setIHostApplication.
    if (c.cursorPositionMissing)
        world().missing.insert ("GetCursorPosition");

    // later is a second REAPER-capable context, used only by the callAgain case.
    fakereaper::Context context (c.offersInterface), later;
    {
        auto first = std::make_unique<CountingProcessor>();
        first->setIHostApplication (c.nullContext ? nullptr : static_cast<Steinberg::FUnknown*> (&context));
        EXPECT_EQ (first->isBoundToReaper(), c.bound);
        // Binding alone creates no playhead wrapper; the transport tests get one only after
        // setPlayHead.
        EXPECT_EQ (first->getPlayHeadWrapper(), nullptr);

        if (c.callAgain)
        {
            // A rebind is ignored: later is neither queried nor referenced, and the first binding
            // stays in place.
            bindTo (*first, later);
            EXPECT_TRUE (first->isBoundToReaper());
            EXPECT_EQ (later.queries.load(), 0);
            EXPECT_EQ (later.references.load(), 0);
        }

        std::unique_ptr<CountingProcessor> second;
        if (c.secondInstance)
        {
            second = std::make_unique<CountingProcessor>();
            bindTo (*second, context);
            EXPECT_EQ (second->isBoundToReaper(), c.bound);
        }

        // Lookups are counted across both instances, so a reused table, or a failed load that is
        // not retried, shows up as a single pass of names.
        const auto names = world().lookupsSoFar();
        EXPECT_EQ (names.size(), c.lookups);
        if (c.lookups > 0)
        {
            EXPECT_EQ (names, fakereaper::apiNames);
        }
        EXPECT_EQ (context.references.load(), c.referencesWhileAlive);
        // Binding reads no take or track.
        EXPECT_EQ (context.parentCalls.load(), 0);
    }
    EXPECT_EQ (context.references.load(), 0);
    EXPECT_EQ (later.references.load(), 0);
    // GetCursorPosition is looked up but never called while binding.
    EXPECT_EQ (world().cursorCalls.load(), 0);
}

// FailedLoadIsNotRetried traced: the first load fails only after all 10 lookups, and the second
// instance neither binds nor looks anything up again, so lookups stay 10 and references 0.
// SecondInstanceReusesTheTable keeps 10 lookups but holds two references.
INSTANTIATE_TEST_SUITE_P (
    Cases, ReaperBinding,
    ::testing::Values (
        //           name                      null   offers missing again  second bound lookups refs
        BindingCase { "NoContext",              true,  true,  false,  false, false,  false, 0,      0 },
        BindingCase { "NoInterface",            false, false, false,  false, false,  false, 0,      0 },
        BindingCase { "CursorPositionMissing",  false, true,  true,   false, false,  false, 10,     0 },
        BindingCase { "FailedLoadIsNotRetried", false, true,  true,   false, true,   false, 10,     0 },
        BindingCase { "Bound",                  false, true,  false,  false, false,  true,  10,     1 },
        BindingCase { "SecondCallChangesNothing", false, true, false, true,  false,  true,  10,     1 },
        BindingCase { "SecondInstanceReusesTheTable", false, true, false, false, true, true, 10,     2 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A host context without REAPER's interface is asked for it exactly once. Saving state, preparing
// and naming then run without REAPER, so the automatic name stays.
TEST_F (ReaperFixture, PlainContextOnlySeesTheQuery)
{
    fakereaper::Context plain (false);
    CountingProcessor p;
    bindTo (p, plain);
    EXPECT_EQ (plain.queries.load(), 1);
    EXPECT_EQ (plain.apiCalls.load() + plain.parentCalls.load(), 0);
    EXPECT_EQ (reaper::loadedApi(), nullptr);

    juce::MemoryBlock state;
    p.getStateInformation (state);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getInstanceName(), "ZEF Murkhollow (1)");
    EXPECT_EQ (plain.parentCalls.load(), 0);
}

//==============================================================================================
// VST2 route

TEST_F (ReaperFixture, HostCallbackIsAskedOnlyInReaper)
{
    // Records every host-callback call; ptr is read as a name only for function lookups.
    struct Call
    {
        juce::uint32 opcode, index;
        juce::pointer_sized_int value;
        std::string name;
    };
    std::vector<Call> calls;
    // Answers function lookups from the fake's table, and any other request with the fake parent
    // chosen by value.
    const auto callback = [&] (juce::int32 opcode, juce::int32 index, juce::pointer_sized_int value, void* ptr, float) -> juce::pointer_sized_int {
        calls.push_back ({ (juce::uint32) opcode, (juce::uint32) index, value, index == (juce::int32) reaper::functionLookup ? static_cast<const char*> (ptr) : "" });
        if ((juce::uint32) index == reaper::functionLookup)
            return reinterpret_cast<juce::pointer_sized_int> (fakereaper::lookup (static_cast<const char*> (ptr)));
        return reinterpret_cast<juce::pointer_sized_int> (fakereaper::parent ((int) value));
    };

    // Outside REAPER the callback is never invoked and no record comes back.
    EXPECT_EQ (reaper::bindThroughHostCallback (callback, false), nullptr);
    EXPECT_TRUE (calls.empty());

    auto record = reaper::bindThroughHostCallback (callback, true);
    ASSERT_NE (record, nullptr);
    // There is one lookup per API name, in apiNames order, each with the same fixed opcode and
    // index and a value of 0.
    ASSERT_EQ (calls.size(), fakereaper::apiNames.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ (calls[i].opcode, 0xdeadbeefu);
        EXPECT_EQ (calls[i].index, 0xdeadf00du);
        EXPECT_EQ (calls[i].value, 0);
        EXPECT_EQ (calls[i].name, fakereaper::apiNames[i]);
    }

    calls.clear();
    world().trackName = "Bass";
    // hostedName asks for parents through the same callback, with value 2 for the take and then 1
    // for the track.
    EXPECT_EQ (reaper::hostedName (*record, *reaper::loadedApi()), "Bass");
    ASSERT_EQ (calls.size(), 2u); // the take first (there is none), then the track
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ (calls[i].opcode, 0xdeadbeefu);
        EXPECT_EQ (calls[i].index, 0xdeadf00eu);
        EXPECT_EQ (calls[i].value, i == 0 ? 2 : 1);
    }
}

// Only the file name decides, matched case-insensitively anywhere within it. A reaper directory
// does not make bitwig-studio count, while my-Reaper-build does.
TEST (ReaperExecutable, OnlyTheFileNameCounts)
{
    const struct
    {
        const char* path;
        bool reaper;
    } cases[] = { { "/opt/REAPER/reaper", true },
                  { "/usr/local/bin/REAPER64", true },
                  { "/home/u/bin/my-Reaper-build", true },
                  { "/opt/reaper/bitwig-studio", false },
                  { "/usr/bin/ardour8", false } };
    for (const auto& c : cases)
        EXPECT_EQ (reaper::isReaperExecutable (juce::File (c.path)), c.reaper) << c.path;
}

//==============================================================================================
// Naming

struct NamingCase
{
    const char* name;
    bool hasTake;
    const char* takeName;
    bool hasTrack;
    const char* trackName;
    bool trackNameWritten;
    const char* missingSlot;
    juce::String expected; // empty: the automatic name stays
    int takeNameCalls, trackInfoCalls;
};

void PrintTo (const NamingCase& c, std::ostream* os) { *os << c.name; }

class ReaperNaming : public ReaperFixture, public ::testing::WithParamInterface<NamingCase>
{
};

// Saving state triggers naming. The expected name puts the REAPER name in quotes after the product
// name and keeps the instance suffix.
TEST_P (ReaperNaming, TakeFirstThenTrack)
{
    const auto& c = GetParam();
    auto& w = world();
    // A null take or track makes the fake report no parent of that kind.
    w.take = c.hasTake ? &w.takeObject : nullptr;
    w.takeName = c.takeName;
    w.track = c.hasTrack ? &w.trackObject : nullptr;
    w.trackName = c.trackName;
    w.trackNameWritten = c.trackNameWritten;
    if (c.missingSlot != nullptr)
        w.missing.insert (c.missingSlot);

    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);
    // Every case, including those with GetTakeName or GetSetMediaTrackInfo_String missing, must
    // still bind, so neither function is needed for the table.
    ASSERT_TRUE (p.isBoundToReaper());

    juce::MemoryBlock state;
    p.getStateInformation (state);

    const auto expected = c.expected.isEmpty() ? juce::String ("ZEF Murkhollow (1)")
                                               : "ZEF Murkhollow \"" + c.expected + "\" (1)";
    EXPECT_EQ (p.getInstanceName(), expected);
    // getTrackNaming stays true exactly when no REAPER name was taken.
    EXPECT_EQ (p.getTrackNaming(), c.expected.isEmpty());
    // The call counts show the order. The take is asked first, and the track only when there is no
    // take, the take's name is null or empty, or GetTakeName is missing.
    EXPECT_EQ ((int) w.takeNameCalls.size(), c.takeNameCalls);
    EXPECT_EQ ((int) w.trackInfoCalls.size(), c.trackInfoCalls);
    // Each fetch must pass the fake's own take or track pointer.
    for (auto* take : w.takeNameCalls)
        EXPECT_EQ (take, &w.takeObject);
    for (auto* track : w.trackInfoCalls)
        EXPECT_EQ (track, &w.trackObject);
}

// TakeWithoutName asks the take once, gets null, then asks the track once and uses Bass.
// TrackNotWritten asks the track but the fake reports nothing written, so the automatic name
// stays. TrackNameMissing makes no calls at all.
INSTANTIATE_TEST_SUITE_P (
    Cases, ReaperNaming,
    ::testing::Values (
        //          name                 take   takeName  track  trackName written missing  expected  takeCalls trackCalls
        NamingCase { "TakeAndTrack",      true,  "Take 1", true,  "Bass",   true,   nullptr, "Take 1", 1, 0 },
        NamingCase { "TrackOnly",         false, nullptr,  true,  "Bass",   true,   nullptr, "Bass",   0, 1 },
        NamingCase { "TakeWithoutName",   true,  nullptr,  true,  "Bass",   true,   nullptr, "Bass",   1, 1 },
        NamingCase { "TakeWithEmptyName", true,  "",       true,  "Bass",   true,   nullptr, "Bass",   1, 1 },
        NamingCase { "Neither",           false, nullptr,  true,  "",       true,   nullptr, "",       0, 1 },
        NamingCase { "TrackNotWritten",   false, nullptr,  true,  "Bass",   false,  nullptr, "",       0, 1 },
        NamingCase { "NullParents",       false, "Take 1", false, "Bass",   true,   nullptr, "",       0, 0 },
        NamingCase { "NonAscii",          false, nullptr,  true,  "B\xc3\xa4sse \xe2\x98\x83", true, nullptr,
                     juce::String (juce::CharPointer_UTF8 ("B\xc3\xa4sse \xe2\x98\x83")), 0, 1 },
        NamingCase { "TakeNameMissing",   true,  "Take 1", true,  "Bass",   true,   "GetTakeName", "Bass", 0, 1 },
        NamingCase { "TrackNameMissing",  false, nullptr,  true,  "Bass",   true,   "GetSetMediaTrackInfo_String", "", 0, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ReaperFixture, UnterminatedTrackNameIsCutAtTheBuffer)
{
    // With no terminator in the fake's track name, the name stops at 2047 characters, one fewer
    // than the 2048 the take test below keeps.
    world().trackNameUnterminated = true;
    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);
    // Naming is triggered directly here rather than through saving state.
    p.refreshInstanceName();
    EXPECT_EQ (p.getInstanceName(), "ZEF Murkhollow \"" + juce::String::repeatedString ("x", 2047) + "\" (1)");
}

TEST_F (ReaperFixture, LongTakeNameIsReadUpToTheLimit)
{
    // A 5000-character take name is kept only up to its first 2048 characters.
    const std::string longName (5000, 't');
    world().take = &world().takeObject;
    world().takeName = longName.c_str();
    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);
    p.refreshInstanceName();
    EXPECT_EQ (p.getInstanceName(), "ZEF Murkhollow \"" + juce::String::repeatedString ("t", 2048) + "\" (1)");
}

// Both instances sit on the same track, so they get the same REAPER name and are told apart by
// their suffixes. prepareToPlay and an empty setStateInformation both trigger naming.
TEST_F (ReaperFixture, NameIsTakenOnceAndMadeUniqueAmongInstances)
{
    world().trackName = "Bass";
    fakereaper::Context context;
    CountingProcessor a, b;
    bindTo (a, context);
    bindTo (b, context);

    a.prepareToPlay (48000.0, 512);
    b.setStateInformation (nullptr, 0);
    EXPECT_EQ (a.getInstanceName(), "ZEF Murkhollow \"Bass\" (1)");
    EXPECT_EQ (b.getInstanceName(), "ZEF Murkhollow \"Bass\" (2)");

    // A later rename of the track does not rename the instance, nor is REAPER asked again.
    world().trackName = "Drums";
    // Once an instance is named, saving state does not ask REAPER for parents again.
    const auto parentsBefore = world().parentsSoFar().size();
    juce::MemoryBlock state;
    a.getStateInformation (state);
    EXPECT_EQ (a.getInstanceName(), "ZEF Murkhollow \"Bass\" (1)");
    EXPECT_EQ (world().parentsSoFar().size(), parentsBefore);
}

// A name from the host's track properties that arrives first is used as it stands, with the suffix
// but without the product prefix, and REAPER is never asked for a parent.
TEST_F (ReaperFixture, WhicheverNamesFirstWins)
{
    world().trackName = "Bass";
    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);

    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Vocals";
    p.updateTrackProperties (properties);
    p.refreshInstanceName();
    EXPECT_EQ (p.getInstanceName(), "Vocals (1)");
    EXPECT_TRUE (world().parentsSoFar().empty());
}

//==============================================================================================
// Audio engine state and transport

TEST_F (ReaperFixture, ReapersAudioEngineDecidesHowManyChangesOnePassTakes)
{
    using namespace ProductParams;
    // Five parameters whose changes reach the engine, so a pass that applies everything reports 5.
    const int changed[] = { mix, dynamic, sub, even, odd };

    // Clears every pending flag first so only the five toggles are pending, and flips each between
    // 0 and 1 so each one really changes. It then counts one pass's parameterChanged calls while
    // holding the callback lock.
    const auto applyOnce = [&] (CountingProcessor& p) {
        for (int i = 0; i < count; ++i)
            p.getParam (i).consumeChangeFlags (Parameter::applyToEngine);
        for (int index : changed)
            p.getParam (index).setNormalisedValue (p.getParam (index).getNormalisedValue() > 0.5f ? 0.0f : 1.0f, true,
                                                   Parameter::allChangeBits);
        p.changes = 0;
        const juce::ScopedLock sl (p.getProcessorCallbackLock());
        p.applyChangedParameters();
        return p.changes;
    };

    CountingProcessor unbound;
    unbound.setRateAndBufferSizeDetails (48000.0, 64); // two changes per pass while audio runs
    EXPECT_EQ (applyOnce (unbound), 5);                 // not prepared: everything at once
    unbound.prepareToPlay (48000.0, 64);
    EXPECT_EQ (applyOnce (unbound), 2);

    // Once bound, the fake's audio-running flag decides instead of being prepared: 2 per pass
    // while it is set, all 5 when it is cleared.
    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);
    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);
    world().audioRunning = 1;
    EXPECT_EQ (applyOnce (p), 2);
    world().audioRunning = 0; // REAPER stopped its engine although we are prepared
    EXPECT_EQ (applyOnce (p), 5);
}

TEST_F (ReaperFixture, TransportFollowsReapersButtons)
{
    // Without REAPER the wrapper offers no transport, and the zero counts checked after binding
    // show that play, record and rewind reached nothing.
    CountingProcessor unbound;
    unbound.setPlayHead (nullptr);
    auto* plain = unbound.getPlayHeadWrapper();
    EXPECT_FALSE (plain->canControlTransport());
    plain->transportPlay (true);
    plain->transportRecord (true);
    plain->transportRewind();

    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);
    p.setPlayHead (nullptr);
    auto* head = p.getPlayHeadWrapper();
    auto& w = world();
    // Binding and getting the wrapper press nothing.
    EXPECT_EQ (w.plays + w.stops + w.records + w.goStarts, 0);
    EXPECT_TRUE (head->canControlTransport());

    // Play true presses REAPER's play button and false stops it, one press each.
    head->transportPlay (true);
    head->transportPlay (false);
    EXPECT_EQ (w.plays.load(), 1);
    EXPECT_EQ (w.stops.load(), 1);

    // Recording toggles in REAPER: pressed only when the record bit differs from the wish.
    const struct
    {
        int playState;
        bool wish;
        int presses;
    } record[] = { { 0, true, 1 }, { 1, true, 1 }, { 5, true, 0 }, { 4, false, 1 }, { 1, false, 0 }, { 0, false, 0 } };
    for (const auto& r : record)
    {
        w.records = 0;
        w.playState = r.playState;
        head->transportRecord (r.wish);
        EXPECT_EQ (w.records.load(), r.presses) << r.playState << " " << r.wish;
    }

    // Rewind goes to the start once.
    head->transportRewind();
    EXPECT_EQ (w.goStarts.load(), 1);
}

TEST_F (ReaperFixture, TransportWithoutItsFunctionDoesNothing)
{
    // With OnPlayButton, GetPlayState and CSurf_GoStart missing the binding still holds, and only
    // stopping reaches REAPER.
    for (const char* name : { "OnPlayButton", "GetPlayState", "CSurf_GoStart" })
        world().missing.insert (name);
    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);
    p.setPlayHead (nullptr);
    auto* head = p.getPlayHeadWrapper();
    head->transportPlay (true);
    head->transportRecord (true);
    head->transportRewind();
    head->transportPlay (false);
    EXPECT_EQ (world().plays + world().records + world().goStarts, 0);
    EXPECT_EQ (world().stops.load(), 1);
}

// Unbound processors move nothing. Bound ones pass only finite positions to SetEditCurPos, each
// with view move and play seek set, and NaN and infinity are dropped.
TEST_F (ReaperFixture, EditCursorMovesOnlyInReaper)
{
    CountingProcessor unbound;
    unbound.setPlayHead (nullptr);
    unbound.getPlayHeadWrapper()->setEditCursorPosition (3.0);
    EXPECT_TRUE (world().editCursorCalls.empty());

    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);
    p.setPlayHead (nullptr);
    auto* head = p.getPlayHeadWrapper();
    for (double seconds : { 12.5, 0.0, 3600.25 })
        head->setEditCursorPosition (seconds);
    head->setEditCursorPosition (std::numeric_limits<double>::quiet_NaN());
    head->setEditCursorPosition (std::numeric_limits<double>::infinity());

    const auto& calls = world().editCursorCalls;
    ASSERT_EQ (calls.size(), 3u);
    const double expected[] = { 12.5, 0.0, 3600.25 };
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ (calls[i].time, expected[i]);
        EXPECT_TRUE (calls[i].moveView);
        EXPECT_TRUE (calls[i].seekPlay);
    }
}

TEST_F (ReaperFixture, EditCursorWithoutItsFunctionDoesNothing)
{
    // Binding survives a missing SetEditCurPos, and setting the cursor then does nothing.
    world().missing.insert ("SetEditCurPos");
    fakereaper::Context context;
    CountingProcessor p;
    bindTo (p, context);
    ASSERT_TRUE (p.isBoundToReaper());
    p.setPlayHead (nullptr);
    p.getPlayHeadWrapper()->setEditCursorPosition (1.0);
    EXPECT_TRUE (world().editCursorCalls.empty());
}

//==============================================================================================
// Vendor requests 8 and 27

TEST (ReaperVendorRequests, SteppedParametersAndParsedTexts)
{
    using namespace ProductParams;
    CountingProcessor p;
    // mix is set to 40 first, so it can be shown that the parse requests leave its value alone.
    p.getParam (mix).setValue (40.0, true);
    const auto mixBefore = p.getParam (mix).getNormalisedValue();

    const struct
    {
        juce::pointer_sized_int value;
        juce::pointer_sized_int answer;
    } stepped[] = { { mix, 0 }, { freq, 0 }, { dynamic, 0xbeef }, { analyzerSmoothing, 0xbeef }, { bypass, 0xbeef },
                    { -1, 0 }, { count, 0 }, { (juce::pointer_sized_int) 0x100000001LL, 0 } };
    // Request 8 answers 0xbeef for dynamic, analyzerSmoothing and bypass, and 0 for mix and freq.
    // -1, count, and a value with low 32 bits 1 but high bits set are out of range and answer 0.
    for (const auto& s : stepped)
        EXPECT_EQ (p.handleVstManufacturerSpecific (8, s.value, nullptr, 0.0f), s.answer) << s.value;

    const struct
    {
        juce::pointer_sized_int value;
        const char* text;
        const char* reply;
    } parsed[] = { { mix, "25", "0.250000" },
                   { mix, " 12.5 %", "0.125000" },
                   { phase, "Mix. Phase", "1.000000" },
                   { mix, "loud", "" },
                   { mix, "", "" },
                   { count, "25", "" },
                   { -1, "25", "" },
                   { (juce::pointer_sized_int) 0x100000000LL + mix, "25", "" } };
    // Request 27 parses the text for the indexed parameter and writes back its normalised value
    // with six decimals, or an empty string when the text fails to parse or the index is out of
    // range. It always answers 0xbeef. For example, 25 on mix gives 0.250000.
    for (const auto& c : parsed)
    {
        char buffer[256];
        // Filling with Z lets the loop below show that nothing past the longer of text and reply,
        // plus its zero, was touched.
        std::memset (buffer, 'Z', sizeof (buffer));
        std::strcpy (buffer, c.text);
        EXPECT_EQ (p.handleVstManufacturerSpecific (27, c.value, buffer, 0.5f), 0xbeef) << c.text;
        EXPECT_STREQ (buffer, c.reply) << c.value << " " << c.text;
        // Only the reply and its zero are written.
        const auto used = std::max (std::strlen (c.text), std::strlen (c.reply)) + 1;
        for (size_t i = used; i < sizeof (buffer); ++i)
            ASSERT_EQ (buffer[i], 'Z') << c.text << " at " << i;
    }
    // Parsing only answers; the parameter keeps the value it had before.
    EXPECT_EQ (p.getParam (mix).getNormalisedValue(), mixBefore);

    // A text without its zero inside 256 bytes is not read further, nor parsed.
    char unterminated[300];
    std::memset (unterminated, '1', sizeof (unterminated));
    // There is no zero in the first 256 bytes, so only the first byte is cleared, making an empty
    // reply.
    unterminated[299] = 0;
    EXPECT_EQ (p.handleVstManufacturerSpecific (27, mix, unterminated, 0.0f), 0xbeef);
    EXPECT_EQ (unterminated[0], 0);
    EXPECT_EQ (unterminated[1], '1');

    // A null buffer is still answered with 0xbeef.
    EXPECT_EQ (p.handleVstManufacturerSpecific (27, mix, nullptr, 0.0f), 0xbeef);

    char untouched[8] = "25";
    // Any other request answers 0 and leaves the buffer unchanged.
    EXPECT_EQ (p.handleVstManufacturerSpecific (9, mix, untouched, 0.0f), 0);
    EXPECT_STREQ (untouched, "25");
}

//==============================================================================================
// Threads

TEST (ReaperBindingThreaded, TwoInstancesBindingAtOnceFillTheTableOnce)
{
    // This is not a fixture test, so it clears the table and the fake itself, and clears the table
    // again at the end.
    reaper::forgetApiForTesting();
    world().reset();
    fakereaper::Context context;
    {
        CountingProcessor a, b;
        std::atomic<int> ready { 0 };
        const auto bind = [&] (CountingProcessor& p) {
            // Each thread spins until both are ready, so the two binds run as close to
            // simultaneously as possible.
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            bindTo (p, context);
        };
        std::thread first (bind, std::ref (a)), second (bind, std::ref (b));
        first.join();
        second.join();

        EXPECT_TRUE (a.isBoundToReaper());
        EXPECT_TRUE (b.isBoundToReaper());
        // The names are looked up exactly once and in order, although both threads bound at the
        // same time.
        EXPECT_EQ (world().lookupsSoFar(), fakereaper::apiNames);
        EXPECT_EQ (context.references.load(), 2);
    }
    // Both references are released when the instances are destroyed.
    EXPECT_EQ (context.references.load(), 0);
    reaper::forgetApiForTesting();
}
