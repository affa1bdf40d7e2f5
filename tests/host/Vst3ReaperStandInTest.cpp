// A VST3 host of our own over the SDK's interfaces: it loads the built VST3 module, makes the
// component and the edit controller, initialises both with a host context and connects them, as a
// DAW does. With a context that offers REAPER's host-application interface the plug-in binds to
// REAPER through that interface; with a plain one it only asks for it.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include "hosts/FakeReaper.h"

using namespace Steinberg;
using fakereaper::world;

namespace
{
// The stream a host hands to getState: bytes in memory.
class MemoryStream : public IBStream
{
public:
    // Answers no interface for every id, so the plug-in can use the stream only through IBStream's
    // own methods.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Counting is left out: addRef and release always answer 1 and free nothing, because each
    // stream lives on the stack of saveState and outlives the getState call it is handed to.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Copies the smaller of the request and what lies between position and the end, then advances
    // position. For example, with 10 bytes held and position 7, a request for 8 copies 3 and
    // reports 3 read.
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<size_t> ((size_t) numBytes, bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += (size_t) n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    // The vector grows only when the write runs past its end, so a write after a seek back
    // overwrites in place. For example, 4 bytes at position 2 of 3 leave 6 bytes.
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        bytes.resize (std::max (bytes.size(), position + (size_t) numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    // kIBSeekSet counts from zero, kIBSeekCur from position, and any other mode from the end. A
    // target below zero is clamped to 0, so seeking 5 back from position 3 lands at 0.
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        position = (size_t) std::max<int64> (0, base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }

    // position is shared by read, write, seek and tell; bytes holds everything written so far.
    std::vector<char> bytes;
    size_t position = 0;
};

// The static lambda runs once per process, so every Instance shares the one loaded module, and a
// failure to load is remembered as nullptr too. No dlclose follows, so the module stays loaded
// between tests.
IPluginFactory* loadFactory()
{
    static IPluginFactory* factory = [] () -> IPluginFactory* {
        const std::string path = std::string (MURKHOLLOW_VST3_PATH) + "/Contents/x86_64-linux/ZEF Murkhollow.so";
        void* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        // ModuleEntry is called with the library handle before the factory is asked for, and it
        // must answer true, or no factory is returned.
        auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (library, "GetPluginFactory"));
        if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (library))
            return nullptr;
        return getFactory();
    }();
    return factory;
}

// One plug-in instance as a host sets it up: component and controller initialised with the
// context, then connected both ways.
struct Instance
{
    // When a category appears more than once, the last class of it wins. The pointers start null
    // and the constructor returns early on each failure, so isReady is the only sign that setup
    // went through.
    explicit Instance (FUnknown* context)
    {
        auto* factory = loadFactory();
        if (factory == nullptr)
            return;
        TUID componentId {}, controllerId {};
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            factory->getClassInfo (i, &info);
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentId, info.cid, sizeof (TUID));
            else if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
                std::memcpy (controllerId, info.cid, sizeof (TUID));
        }
        factory->createInstance (componentId, Vst::IComponent::iid, (void**) &component);
        factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller);
        if (component == nullptr || controller == nullptr)
            return;

        // Both sides get the same context before they are connected; the plug-in's query for
        // REAPER's interface, counted by the tests, happens through this context.
        component->initialize (context);
        controller->initialize (context);
        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Each point is given the other, both ways, as a DAW connects them.
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    // Undoes the constructor in reverse: disconnect first, then release the points, then terminate
    // and release the controller before the component.
    ~Instance()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool isReady() const { return componentPoint != nullptr && controllerPoint != nullptr; }

    // Each call uses a fresh stream and answers only the number of bytes the component wrote;
    // their content is not looked at.
    size_t saveState()
    {
        MemoryStream stream;
        component->getState (&stream);
        return stream.bytes.size();
    }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

} // namespace

TEST (Vst3ReaperStandIn, BindsThroughReapersInterfaceAndNamesItselfFromTheTrack)
{
    // world() is shared by every test in the process, so each test resets it before it sets the
    // track name.
    world().reset();
    world().trackName = "Bass";
    fakereaper::Context context;
    {
        Instance plugin (&context);
        ASSERT_TRUE (plugin.isReady());
        EXPECT_GE (context.reaperQueries.load(), 1);
        EXPECT_EQ (world().lookupsSoFar(), fakereaper::apiNames);
        EXPECT_EQ (context.references.load(), 1);
        EXPECT_EQ (context.parentCalls.load(), 0);

        EXPECT_GT (plugin.saveState(), 0u);
        // The first save is what makes the plug-in walk up from the take to the track and ask for
        // the track's name.
        EXPECT_EQ (world().parentsSoFar(), (std::vector<int> { 2, 1 })); // take first, then the track
        ASSERT_EQ (world().trackInfoCalls.size(), 1u);
        EXPECT_EQ (world().trackInfoCalls[0], &world().trackObject);

        // Named now: saving again asks REAPER nothing.
        plugin.saveState();
        EXPECT_EQ (world().parentsSoFar().size(), 2u);

        // A second instance in the same process binds without loading the functions again.
        Instance second (&context);
        ASSERT_TRUE (second.isReady());
        EXPECT_EQ (world().lookupsSoFar().size(), fakereaper::apiNames.size());
        EXPECT_EQ (context.references.load(), 2);
    }
    // With both instances gone, every reference they took on the context must have been given
    // back.
    EXPECT_EQ (context.references.load(), 0);
    EXPECT_EQ (context.contextReferences.load(), 0);
}

TEST (Vst3ReaperStandIn, PlainContextOnlySeesTheQuery)
{
    world().reset();
    world().trackName = "Bass";
    // Built with false, the context leaves out REAPER's interface, so the plug-in can only ask for
    // it.
    fakereaper::Context plain (false);
    {
        Instance plugin (&plain);
        ASSERT_TRUE (plugin.isReady());
        EXPECT_GE (plain.reaperQueries.load(), 1);
        plugin.saveState();
    }
    // Checked after the scope, so that tearing the instance down must also look up no functions.
    EXPECT_TRUE (world().lookupsSoFar().empty());
    EXPECT_EQ (plain.apiCalls.load(), 0);
    EXPECT_EQ (plain.parentCalls.load(), 0);
    EXPECT_EQ (plain.references.load(), 0);
    EXPECT_EQ (plain.contextReferences.load(), 0);
}
