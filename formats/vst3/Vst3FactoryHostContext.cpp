#include "formats/vst3/Vst3FactoryHostContext.h"

#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace
{
// The library this code is linked into, held open while in use.
struct OwnLibrary
{
    OwnLibrary()
    {
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&releaseVst3FactoryHostContext), &info) != 0 && info.dli_fname != nullptr)
            handle = dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }
    ~OwnLibrary()
    {
        if (handle != nullptr)
            dlclose (handle);
    }
    OwnLibrary (const OwnLibrary&) = delete;
    OwnLibrary& operator= (const OwnLibrary&) = delete;

    void* handle = nullptr;
};
} // namespace

void releaseVst3FactoryHostContext()
{
    // Looked up in this library itself: a name found through the process's global scope could be
    // another plug-in's factory.
    const OwnLibrary self;
    if (self.handle == nullptr)
        return;
    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (self.handle, "GetPluginFactory"));
    if (getFactory == nullptr)
        return;

    Steinberg::IPluginFactory* factory = getFactory();
    if (factory == nullptr)
        return;
    Steinberg::IPluginFactory3* factory3 = nullptr;
    if (factory->queryInterface (Steinberg::IPluginFactory3_iid, reinterpret_cast<void**> (&factory3)) == Steinberg::kResultOk
        && factory3 != nullptr)
    {
        factory3->setHostContext (nullptr);
        factory3->release();
    }
    factory->release();
}
