/*
 * Sorts the objects a load has read into two queues on the loading thread and activates them on
 * the main thread in small time slices. ObjectRead queues an object at once when its upload is in
 * flight or its class may go early; CollectReadObjects queues what else is pending. IntegrateStep
 * works through uploads before ready IDs, and FinishOnMainThread empties both queues.
 */
#include "Runtime/files/loading/LoadOperation.h"

#include <cstring>

#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/persistent/PersistentManager.h"

namespace
{
// Classes whose objects are activated as soon as they are read, by class ID so
// that classes of later modules take the rule once they register.
constexpr int32_t kLoadOperationEarlyClassIDs[] = {74 /* AnimationClip */, 27 /* Texture */, 43 /* Mesh */};

// An ID whose class is not registered is skipped; derived classes match through their base.
bool LoadOperationActivatesEarly(const Object& object)
{
    const uint32_t typeIndex = object.GetTypeIndex();
    for (int32_t classID : kLoadOperationEarlyClassIDs)
    {
        const RuntimeClassInfo* base = FindClassByID(classID);
        if (base != nullptr && IsDerivedFrom(typeIndex, base))
            return true;
    }
    return false;
}

// Cuts to whole milliseconds: 1.9 ms counts as 1, so under a budget of 2 another item is still
// started. A budget of 0 handles no item at all.
int64_t LoadOperationWholeMsSince(uint64_t start)
{
    return static_cast<int64_t>(TicksToNanoseconds(GetTicks() - start) / 1000000u);
}
} // namespace

// The first upload block of 32768 bytes takes 1365 entries of 24 bytes; the 8 bytes left over
// become padding.
LoadOperation::LoadOperation()
    : m_Ready(kMemSerialization, sizeof(InstanceID), kReadyFirstBlockBytes)
    , m_Upload(kMemSerialization, sizeof(UploadEntry), kUploadFirstBlockBytes)
{
}

LoadOperation::~LoadOperation() = default;

void LoadOperation::ObjectRead(Object* object, void* userData)
{
    if (object == nullptr)
        return;
    LoadOperation& operation = *static_cast<LoadOperation*>(userData);
    const TextureUploadHooks& textures = GetTextureUploadHooks();
    void* record = nullptr;
    int32_t ticket = 0;
    // With ticket 0 there is no upload to wait for, so the object falls through to the class check
    // below.
    if (textures.uploadInFlight != nullptr && textures.uploadInFlight(*object, &record, &ticket) && ticket != 0)
    {
        const UploadEntry entry{record, ticket, object->GetInstanceID(), 0};
        operation.m_Upload.Push(&entry);
        return;
    }
    if (LoadOperationActivatesEarly(*object))
    {
        const InstanceID instanceID = object->GetInstanceID();
        operation.m_Ready.Push(&instanceID);
    }
}

void LoadOperation::CollectReadObjects()
{
    PersistentManager* manager = PersistentManagerInstance();
    if (manager == nullptr)
        return;
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    manager->CollectPendingInstanceIDs(ids);
    for (InstanceID instanceID : ids)
        m_Ready.Push(&instanceID);
}

bool LoadOperation::IntegrateStep(int32_t budgetMs)
{
    PersistentManager* manager = PersistentManagerInstance();
    if (!m_Ready.IsEmpty() || !m_Upload.IsEmpty())
    {
        const uint64_t start = GetTicks();
        const TextureUploadHooks& textures = GetTextureUploadHooks();
        void* item = nullptr;
        while (LoadOperationWholeMsSince(start) < budgetMs && m_Upload.Peek(&item))
        {
            UploadEntry entry;
            std::memcpy(&entry, item, sizeof(entry));
            // Still uploading: nothing behind it is handled this frame.
            if (textures.currentTicket != nullptr && textures.currentTicket(entry.record) == entry.ticket)
                return false;
            // The entry is popped only after its activation succeeds, so a failed try leaves it in
            // front for the next step.
            if (manager != nullptr && !manager->TryActivatePendingObject(entry.instanceID))
                return false;
            m_Upload.Pop();
        }
        while (LoadOperationWholeMsSince(start) < budgetMs && m_Ready.Peek(&item))
        {
            InstanceID instanceID = 0;
            std::memcpy(&instanceID, item, sizeof(instanceID));
            if (manager != nullptr && !manager->TryActivatePendingObject(instanceID))
                return false;
            m_Ready.Pop();
        }
        if (!m_Ready.IsEmpty() || !m_Upload.IsEmpty())
            return false;
    }
    // Even with both queues empty, the step is not complete while procedural materials are busy.
    return !ProceduralMaterialsBusy();
}

void LoadOperation::FinishOnMainThread()
{
    m_Ready.Clear();
    m_Upload.Clear();
}
