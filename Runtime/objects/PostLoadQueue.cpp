#include "Runtime/objects/PostLoadQueue.h"

#include <algorithm>

#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/GameObject.h"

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

ScriptExecutionOrderQuery s_ScriptExecutionOrderQuery = nullptr;

bool Derives(const RuntimeClassInfo* classInfo, const RuntimeClassInfo* base)
{
    return base != nullptr && IsDerivedFrom(classInfo->m_TypeIndex, base);
}

bool IsClassWithID(const RuntimeClassInfo* classInfo, int32_t classID)
{
    const RuntimeClassInfo* named = FindClassByID(classID);
    return named != nullptr && named == classInfo;
}

int32_t ScriptOrderOf(Object* object)
{
    return s_ScriptExecutionOrderQuery != nullptr ? s_ScriptExecutionOrderQuery(object) : 0;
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

void SetScriptExecutionOrderQuery(ScriptExecutionOrderQuery query)
{
    s_ScriptExecutionOrderQuery = query;
}

PostLoadQueue::PostLoadQueue(MemoryLabel label)
{
    Init(label);
}

void PostLoadQueue::Init(MemoryLabel label)
{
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
    m_Queues[QueueIndexForClass(classInfo)].PushBack(Entry{object, object->GetInstanceID(), classInfo});
}

void PostLoadQueue::RegisterAll()
{
    ObjectRegistryLockScope lock;
    for (const dynamic_array<Entry>& queue : m_Queues)
    {
        for (const Entry& entry : queue)
            Object::RegisterLoadedInstanceID(entry.object);
    }
}

void PostLoadQueue::ActivateQueue(const dynamic_array<Entry>& queue, int32_t loadMode, bool withChecks)
{
    if (withChecks)
    {
        for (size_t i = 0; i < queue.size(); ++i)
        {
            Object* object = ResolveInstanceID(queue[i].instanceID);
            if (object != nullptr)
                object->CheckConsistency();
        }
    }
    // By index: an activation may add to another batch, never to this one, but
    // the count is read again all the same.
    for (size_t i = 0; i < queue.size(); ++i)
    {
        Object* object = ResolveInstanceID(queue[i].instanceID);
        if (object != nullptr)
            object->OnLoaded(loadMode);
    }
}

void PostLoadQueue::ActivateInIDOrder(int32_t loadMode, bool withChecks)
{
    for (int i = 0; i < kQueueCount; ++i)
    {
        dynamic_array<Entry>& queue = m_Queues[i];
        std::sort(queue.begin(), queue.end(),
                  [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; });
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

void PostLoadQueue::ActivateWithScriptOrder(int32_t loadMode)
{
    // The behaviours are sorted before anything runs: the order query reads the
    // objects, and an earlier activation of this batch may destroy some of them.
    dynamic_array<Entry>& behaviours = m_Queues[kQueueBehaviours];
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
