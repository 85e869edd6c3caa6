#include "Runtime/objects/PostLoadQueue.h"

#include <algorithm>

#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/RestoreCallbackRestrictions.h"

namespace
{
// Classes of later modules, named by class ID: the object model cannot see them,
// and a class that is not registered simply never matches.
enum : int32_t
{
    kClassIDTransform = 4,
    kClassIDMaterial = 21,
    kClassIDTexture = 27,
    kClassIDShader = 48,
    kClassIDRigidbody = 54,
    kClassIDAnimator = 95,
    kClassIDMonoBehaviour = 114,
    kClassIDCanvas = 223,
};

enum : int
{
    kQueueManagers = 0,
    kQueueGameObjects = 1,
    kQueueTransforms = 2,
    kQueueTextures = 3,
    kQueueShaders = 4,
    kQueueMaterials = 5,
    kQueueOtherAssets = 7,
    kQueueCanvases = 8,
    kQueueRigidbodies = 9,
    kQueueOtherComponents = 12,
    kQueueAnimators = 13,
    kQueueBehaviours = 15,
};

class NullScriptExecutionOrderService final : public IScriptExecutionOrderService
{
public:
    int32_t GetScriptExecutionOrder(Object&) override
    {
        LogServiceSkippedOnce("PostLoadQueue: no ScriptExecutionOrder, behaviours wake in creation order");
        return 0;
    }
};
NullScriptExecutionOrderService s_NullScriptExecutionOrder;
OwnerServiceSlot<IScriptExecutionOrderService> s_ScriptExecutionOrderSlot("ScriptExecutionOrder",
                                                                          s_NullScriptExecutionOrder);

// A scene's objects do not fit the caches: asking for the one a few entries
// ahead hides most of the wait for memory. Only a hint (a destroyed object's
// address is never dereferenced by it).
void PrefetchAhead(const dynamic_array<PostLoadQueue::Entry>& queue, size_t i)
{
    constexpr size_t kAhead = 8;
    if (i + kAhead < queue.size())
        __builtin_prefetch(queue[i + kAhead].object);
}

// A load adds objects in file order, which is mostly ID order already: a
// sorted queue is not sorted again.
void SortQueueByInstanceID(dynamic_array<PostLoadQueue::Entry>& queue)
{
    const auto byID = [](const PostLoadQueue::Entry& a, const PostLoadQueue::Entry& b)
    { return a.instanceID < b.instanceID; };
    if (!std::is_sorted(queue.begin(), queue.end(), byID))
        std::sort(queue.begin(), queue.end(), byID);
}

constexpr uint32_t QueueBit(int queue)
{
    return 1u << queue;
}

bool Derives(const RuntimeClassInfo* classInfo, const RuntimeClassInfo* base)
{
    return base != nullptr && IsDerivedFrom(classInfo->m_TypeIndex, base);
}

bool IsClassWithID(const RuntimeClassInfo* classInfo, int32_t classID)
{
    // The registry files each class under the ID its record holds, so a class
    // of another ID is answered without the registry's lookup (every object
    // of a load asks up to seven of these).
    if (classInfo == nullptr || classInfo->m_ClassID != classID)
        return false;
    return FindClassByID(classID) == classInfo;
}

int32_t ScriptOrderOf(Object* object)
{
    return s_ScriptExecutionOrderSlot.Get().GetScriptExecutionOrder(*object);
}

// The class record behind the object's cached type index; the object's own
// record when the index is not (yet) numbered.
const RuntimeClassInfo* ClassOfObject(const Object* object)
{
    const TypeIndexTable& table = GetTypeIndexTable();
    const uint32_t typeIndex = object->GetTypeIndex();
    if (typeIndex < table.m_Count && table.m_Classes[typeIndex] != nullptr)
        return table.m_Classes[typeIndex];
    return object->GetClassInfo();
}
} // namespace

OwnerServiceSlot<IScriptExecutionOrderService>& ScriptExecutionOrderServiceSlot()
{
    return s_ScriptExecutionOrderSlot;
}

PostLoadQueue::PostLoadQueue(MemoryLabel label)
{
    Init(label);
}

void PostLoadQueue::Init(MemoryLabel label)
{
    m_AllRegistered = false;
    m_SortedByID = 0;
    for (dynamic_array<Entry>& queue : m_Queues)
    {
        queue.FreeStorage();
        queue.SetLabel(label);
    }
}

void PostLoadQueue::Reserve(size_t count)
{
    for (int i = 1; i < kQueueCount; ++i)
        m_Queues[i].Reserve(count);
}

int PostLoadQueue::QueueIndexForClass(const RuntimeClassInfo* classInfo)
{
    if (Derives(classInfo, FindClassByID(kClassIDTransform)))
        return kQueueTransforms;
    if (IsClassWithID(classInfo, kClassIDMonoBehaviour))
        return kQueueBehaviours;
    if (classInfo == GameObject::GetClassInfoStatic())
        return kQueueGameObjects;
    if (IsClassWithID(classInfo, kClassIDAnimator))
        return kQueueAnimators;
    if (IsClassWithID(classInfo, kClassIDRigidbody))
        return kQueueRigidbodies;
    if (IsClassWithID(classInfo, kClassIDCanvas))
        return kQueueCanvases;
    if (Derives(classInfo, Velto::Component::GetClassInfoStatic()))
        return kQueueOtherComponents;
    if (Derives(classInfo, GameManager::GetClassInfoStatic()))
        return kQueueManagers;
    if (IsClassWithID(classInfo, kClassIDMaterial))
        return kQueueMaterials;
    if (IsClassWithID(classInfo, kClassIDShader))
        return kQueueShaders;
    if (Derives(classInfo, FindClassByID(kClassIDTexture)))
        return kQueueTextures;
    return kQueueOtherAssets;
}

void PostLoadQueue::Add(Object* object)
{
    const RuntimeClassInfo* classInfo = ClassOfObject(object);
    const int queue = QueueIndexForClass(classInfo);
    m_Queues[queue].PushBack(Entry{object, object->GetInstanceID(), classInfo});
    m_AllRegistered = false;
    m_SortedByID &= ~QueueBit(queue);
}

void PostLoadQueue::RegisterAll()
{
    ObjectRegistryLockScope lock;
    // The queues themselves are the batch: no copy of 100,000 pointers first.
    LoadedObjectRun runs[kQueueCount];
    for (int i = 0; i < kQueueCount; ++i)
        runs[i] = LoadedObjectRun{m_Queues[i].data(), m_Queues[i].size()};
    m_AllRegistered = Object::RegisterLoadedInstanceIDs(runs, kQueueCount);
    m_RemovalsAtRegister = InstanceIDMapRemovalCount();
}

void PostLoadQueue::ReserveRegistration() const
{
    Object::ReserveInstanceIDs(GetTotalCount());
}

Object* PostLoadQueue::CurrentObject(const Entry& entry) const
{
    if (m_AllRegistered && InstanceIDMapRemovalCount() == m_RemovalsAtRegister)
        return entry.object;
    return ResolveInstanceID(entry.instanceID);
}

void PostLoadQueue::ActivateQueue(const dynamic_array<Entry>& queue, int32_t loadMode, bool withChecks) const
{
    const uint32_t saved = SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionObjectCreation);
    RestoreCallbackRestrictions restore(&saved);
    if (withChecks)
    {
        for (size_t i = 0; i < queue.size(); ++i)
        {
            PrefetchAhead(queue, i);
            Object* object = CurrentObject(queue[i]);
            if (object != nullptr)
                object->CheckConsistency();
        }
    }
    // By index: an activation may add to another batch, never to this one, but
    // the count is read again all the same.
    for (size_t i = 0; i < queue.size(); ++i)
    {
        PrefetchAhead(queue, i);
        Object* object = CurrentObject(queue[i]);
        if (object != nullptr)
            object->OnLoaded(loadMode);
    }
}

void PostLoadQueue::ActivateInIDOrder(int32_t loadMode, bool withChecks)
{
    for (int i = 0; i < kQueueCount; ++i)
    {
        dynamic_array<Entry>& queue = m_Queues[i];
        // A queue sorted ahead (and not added to since) is not scanned again.
        if ((m_SortedByID & QueueBit(i)) == 0)
            SortQueueByInstanceID(queue);
        if (i == kQueueGameObjects)
        {
            // Game objects wake up before their components: no messages reach
            // components that have not been activated yet.
            const uint32_t previous = SetCallbackRestrictions(kCallbackRestrictionNoMessages);
            ActivateQueue(queue, loadMode, withChecks);
            SetCallbackRestrictions(previous);
        }
        else
        {
            ActivateQueue(queue, loadMode, withChecks);
        }
    }
}

void PostLoadQueue::SortByInstanceID()
{
    for (int i = 0; i < kQueueCount; ++i)
    {
        if ((m_SortedByID & QueueBit(i)) == 0)
            SortQueueByInstanceID(m_Queues[i]);
    }
    m_SortedByID = QueueBit(kQueueCount) - 1;
}

void PostLoadQueue::ActivateWithScriptOrder(int32_t loadMode)
{
    // The behaviours are sorted before anything runs: the order query reads the
    // objects, and an earlier activation of this batch may destroy some of them.
    dynamic_array<Entry>& behaviours = m_Queues[kQueueBehaviours];
    m_SortedByID &= ~QueueBit(kQueueBehaviours);
    std::sort(behaviours.begin(), behaviours.end(),
              [](const Entry& a, const Entry& b)
              {
                  const int32_t orderA = ScriptOrderOf(a.object);
                  const int32_t orderB = ScriptOrderOf(b.object);
                  if (orderA != orderB)
                      return orderA < orderB;
                  return a.instanceID > b.instanceID;
              });
    for (const dynamic_array<Entry>& queue : m_Queues)
        ActivateQueue(queue, loadMode);
}

void PostLoadQueue::Clear()
{
    m_AllRegistered = false;
    m_SortedByID = 0;
    for (dynamic_array<Entry>& queue : m_Queues)
        queue.FreeStorage();
}

size_t PostLoadQueue::GetTotalCount() const
{
    size_t count = 0;
    for (const dynamic_array<Entry>& queue : m_Queues)
        count += queue.size();
    return count;
}
