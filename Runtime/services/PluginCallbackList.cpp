/*
 * Keeps the plug-in callback records and walks them in index order to run device events and render
 * events. The device reaches the same walks through s_PluginDeviceEvents, which runtime
 * initialisation puts in the device module's service slot and clean-up takes out again. A render
 * event can come in two ways: from the device, which has its bracket open already, or through
 * InvokePluginRenderEvent, which opens and closes a bracket around each callback itself. The
 * renderer number lives in an atomic outside the list, so reading it needs neither the list nor
 * the main thread.
 */
#include "Runtime/services/PluginCallbackList.h"

#include <atomic>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LazyStatic.h"

namespace
{
using PluginCallbackRecords = dynamic_array<PluginCallbackRecord>;

LazyStatic<PluginCallbackRecords> s_PluginCallbackList(kMemManager, 16);
// Written on the thread that creates the device, read by plug-ins anywhere.
std::atomic<int32_t> s_CurrentRendererType{4};

PluginCallbackRecords* PluginRecords()
{
    return s_PluginCallbackList.Get();
}

// The device has already opened its plug-in bracket around this call.
void RunPluginRenderEventFunctions(int32_t eventID)
{
    // The list and its size are fetched again on each turn, because a callback may append a record
    // and so move the storage. A record appended during the walk is still run by it.
    for (size_t i = 0; PluginRecords() != nullptr && i < PluginRecords()->size(); ++i)
    {
        void (*renderEvent)(int32_t) = (*PluginRecords())[i].renderEvent;
        if (renderEvent != nullptr)
            renderEvent(eventID);
    }
}

bool HasPluginRenderEventFunctions()
{
    PluginCallbackRecords* records = PluginRecords();
    if (records == nullptr)
        return false;
    // Iterating directly is fine here: no plug-in code runs inside this loop, so the list cannot
    // change under it.
    for (const PluginCallbackRecord& record : *records)
        if (record.renderEvent != nullptr)
            return true;
    return false;
}

// The device reaches the list through its plug-in events service, since the
// device module comes before this one.
class PluginDeviceEvents final : public IGfxDevicePluginEventsService
{
public:
    void RunRenderEvents(int32_t eventID) override { RunPluginRenderEventFunctions(eventID); }
    bool HasRenderEvents() override { return HasPluginRenderEventFunctions(); }
    void InvokeDeviceEvent(void* nativeDevice, int32_t renderer, int32_t event) override
    {
        InvokeGraphicsDeviceEvent(nativeDevice, renderer, event);
    }
};
PluginDeviceEvents s_PluginDeviceEvents;

void InstallPluginDeviceHooks(void*)
{
    GfxDevicePluginEventsServiceSlot().Register(&s_PluginDeviceEvents);
}

void RemovePluginDeviceHooks(void*)
{
    GfxDevicePluginEventsServiceSlot().Unregister(&s_PluginDeviceEvents);
}

int RegisterPluginCallbackList()
{
    s_PluginCallbackList.Register("", "", LazyStaticBase::kCreateAtRuntimeInit, 0);
    return RuntimeInitRegistration(0, &InstallPluginDeviceHooks, &RemovePluginDeviceHooks, 0, nullptr);
}

[[maybe_unused]] const int s_PluginCallbackListRegistered = RegisterPluginCallbackList();
} // namespace

int32_t CurrentRendererType()
{
    // Pairs with the release store in InvokeGraphicsDeviceEvent: a thread that sees the new number
    // also sees what the storing thread wrote before it.
    return s_CurrentRendererType.load(std::memory_order_acquire);
}

void InvokeGraphicsDeviceEvent(void* device, int32_t renderer, int32_t event)
{
    // Stored before any callback runs, so one that asks CurrentRendererType during the initialise
    // event gets the new number. Other events leave it alone; after a shutdown it still names the
    // last renderer.
    if (event == 0)
        s_CurrentRendererType.store(renderer, std::memory_order_release);
    GetEngineCallbacks().GfxDeviceEvent.Invoke(event);
    // A callback may add records: the list and its size are read again after
    // every call.
    for (size_t i = 0; PluginRecords() != nullptr && i < PluginRecords()->size(); ++i)
    {
        void (*deviceEvent)(void*, int32_t, int32_t) = (*PluginRecords())[i].deviceEvent;
        if (deviceEvent != nullptr)
            deviceEvent(device, renderer, event);
    }
}

void InvokePluginRenderEvent(int32_t eventID)
{
    if (!IsGfxDeviceCreated())
        return;
    // One device pointer serves the whole loop, so the device must outlive every callback run from
    // here.
    GfxDevice* device = UnderlyingGfxDevice();
    if (device == nullptr)
        return;
    for (size_t i = 0; PluginRecords() != nullptr && i < PluginRecords()->size(); ++i)
    {
        void (*renderEvent)(int32_t) = (*PluginRecords())[i].renderEvent;
        // Tested before the bracket opens, so a record without a render function costs the device
        // nothing.
        if (renderEvent == nullptr)
            continue;
        device->BeforePluginEvent();
        renderEvent(eventID);
        device->AfterPluginEvent();
    }
}

uint32_t GetPluginCount()
{
    PluginCallbackRecords* records = PluginRecords();
    return records != nullptr ? static_cast<uint32_t>(records->size()) : 0u;
}

int64_t GetPluginAudioEffectDefinitions(uint32_t index, PluginAudioEffectDefinition*** definitions)
{
    PluginCallbackRecords* records = PluginRecords();
    // The tests run left to right, so the index is checked before the record is read: with two
    // records, index 2 gives 0. In these cases *definitions is not written, and callers must go by
    // the count.
    if (records == nullptr || index >= records->size() || (*records)[index].audioEffectDefinitions == nullptr)
        return 0;
    return static_cast<int64_t>((*records)[index].audioEffectDefinitions(definitions));
}

bool AddPluginCallbackRecord(const PluginCallbackRecord& record)
{
    PluginCallbackRecords* records = PluginRecords();
    if (records == nullptr)
    {
        EngineLog("AddPluginCallbackRecord: the plug-in list exists only while the runtime is initialised", 0, __FILE__,
                  __LINE__, kLogModeErrorNoObject);
        return false;
    }
    // Appending keeps the indices of earlier records valid. Nothing looks for duplicates: a record
    // added twice has its callbacks run twice.
    records->PushBack(record);
    return true;
}
