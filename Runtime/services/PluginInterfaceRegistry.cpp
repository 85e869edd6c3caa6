/*
 * Gives native plug-ins a table of functions for finding and adding interfaces, backed by a map
 * from a 128-bit identifier to a bare pointer. The create step builds the map and fills the table;
 * the steps of order 0 then add the graphics and VR interfaces through it. The identifier forms
 * check for null and pass on to the split forms, which do the map work. Clean-up destroys the map
 * but leaves the function table filled.
 */
#include "Runtime/services/PluginInterfaceRegistry.h"

#include <map>
#include <new>
#include <utility>

#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/services/PluginCallbackList.h"
#include "Runtime/services/VRDeviceRegistration.h"

namespace
{
using PluginInterfaceKey = std::pair<uint64_t, uint64_t>; // high half compared first
using PluginInterfaceMap = std::map<PluginInterfaceKey, void*, std::less<PluginInterfaceKey>,
                                    StlAllocator<std::pair<const PluginInterfaceKey, void*>, kMemPermanent>>;

PluginInterfaceMap* s_PluginInterfaces = nullptr;
PluginInterfaceRegistry s_PluginInterfaceRegistry = {};
PluginGraphicsInterface s_PluginGraphicsInterface = {};

void* GetPluginInterfaceSplit(uint64_t high, uint64_t low)
{
    // A plug-in may keep the table after clean-up has freed the map; its lookups then give null,
    // and its registrations do nothing.
    if (s_PluginInterfaces == nullptr)
        return nullptr;
    const auto found = s_PluginInterfaces->find(PluginInterfaceKey(high, low));
    return found != s_PluginInterfaces->end() ? found->second : nullptr;
}

// The first interface registered under an identifier stays; later ones are
// dropped, so a plug-in cannot replace an engine interface.
void RegisterPluginInterfaceSplit(uint64_t high, uint64_t low, void* pointer)
{
    // The map stores the pointer alone and never frees what it points to, so the registered table
    // must outlive its use by others.
    if (s_PluginInterfaces != nullptr)
        s_PluginInterfaces->emplace(PluginInterfaceKey(high, low), pointer);
}

void* GetPluginInterface(const PluginInterfaceGUID* guid)
{
    return guid != nullptr ? GetPluginInterfaceSplit(guid->high, guid->low) : nullptr;
}

void RegisterPluginInterface(const PluginInterfaceGUID* guid, void* pointer)
{
    if (guid != nullptr)
        RegisterPluginInterfaceSplit(guid->high, guid->low, pointer);
}

void CreatePluginInterfaceRegistry(void*)
{
    // A map that already exists is kept with its entries. If the allocation fails, the table below
    // is still filled, and its functions cope with the null map.
    if (s_PluginInterfaces == nullptr)
    {
        void* memory = AllocateLabeled(sizeof(PluginInterfaceMap), alignof(PluginInterfaceMap), kMemPermanent,
                                       kAllocateOptionNone, __FILE__, __LINE__);
        if (memory != nullptr)
            s_PluginInterfaces = new (memory) PluginInterfaceMap();
    }
    s_PluginInterfaceRegistry.GetInterface = &GetPluginInterface;
    s_PluginInterfaceRegistry.RegisterInterface = &RegisterPluginInterface;
    s_PluginInterfaceRegistry.GetInterfaceSplit = &GetPluginInterfaceSplit;
    s_PluginInterfaceRegistry.RegisterInterfaceSplit = &RegisterPluginInterfaceSplit;
}

void DestroyPluginInterfaceRegistry(void*)
{
    if (s_PluginInterfaces == nullptr)
        return;
    // The map was built by placement new in labelled memory, so it is destroyed by hand and then
    // freed under the same label. Clearing the pointer lets a later create step build a new map.
    s_PluginInterfaces->~PluginInterfaceMap();
    FreeLabeled(s_PluginInterfaces, kMemPermanent);
    s_PluginInterfaces = nullptr;
}

void RegisterPluginDeviceEventCallback(void (*callback)(int32_t))
{
    // These callbacks join the engine's own event list, not the plug-in records.
    // InvokeGraphicsDeviceEvent runs that list before the records and passes just the event
    // number; the renderer comes from GetRenderer.
    GetEngineCallbacks().GfxDeviceEvent.Register(callback);
}

void UnregisterPluginDeviceEventCallback(void (*callback)(int32_t))
{
    GetEngineCallbacks().GfxDeviceEvent.Unregister(callback);
}

void RegisterPluginGraphicsInterface(void*)
{
    s_PluginGraphicsInterface.GetRenderer = &CurrentRendererType;
    s_PluginGraphicsInterface.RegisterDeviceEventCallback = &RegisterPluginDeviceEventCallback;
    s_PluginGraphicsInterface.UnregisterDeviceEventCallback = &UnregisterPluginDeviceEventCallback;
    const PluginInterfaceGUID guid = kPluginGraphicsInterfaceGUID;
    // Calls through the table, so the create step must have filled it first; until then this
    // function pointer is null.
    s_PluginInterfaceRegistry.RegisterInterface(&guid, &s_PluginGraphicsInterface);
}

// The registry comes before every step of order 0, the graphics and VR
// interfaces among them.
[[maybe_unused]] const int s_PluginInterfaceRegistryRegistered =
    RuntimeInitRegistration(0, &CreatePluginInterfaceRegistry, &DestroyPluginInterfaceRegistry, -1, nullptr);
// Needs no clean-up function: the interface table is static, and its entry goes away with the map.
[[maybe_unused]] const int s_PluginGraphicsInterfaceRegistered =
    RuntimeInitRegistration(0, &RegisterPluginGraphicsInterface, nullptr, 0, nullptr);
[[maybe_unused]] const int s_PluginVRInterfaceRegistered =
    RuntimeInitRegistration(0, &RegisterPluginVRInterface, &ReleaseVRDeviceDescriptors, 0, nullptr);
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    // The address is valid at any time, but the functions in the table are null until the create
    // step has run.
    return &s_PluginInterfaceRegistry;
}
