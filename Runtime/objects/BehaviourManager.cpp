#include "Runtime/objects/BehaviourManager.h"

#include "Runtime/objects/Behaviour.h"

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;

BehaviourListNode* NewListHead()
{
    BehaviourListNode* head = VELTO_NEW(BehaviourListNode, kMemManager);
    if (head != nullptr)
        head->MakeEmptyList();
    return head;
}

void FreeListHead(BehaviourListNode* head)
{
    if (head == nullptr)
        return;
    // Nodes still listed are detached, so none points at the freed head.
    head->DetachAll();
    VELTO_DELETE(head, kMemManager);
}
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    // Behaviours normally leave before the managers die (they unlink in their own
    // clean-up); any that did not are detached rather than left pointing here.
    for (auto& [order, bucket] : m_Buckets)
    {
        (void)order;
        FreeListHead(bucket.active);
        FreeListHead(bucket.pending);
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    auto it = m_Buckets.find(executionOrder);
    if (it == m_Buckets.end())
    {
        Bucket bucket;
        bucket.active = NewListHead();
        bucket.pending = NewListHead();
        if (bucket.active == nullptr || bucket.pending == nullptr)
        {
            // Out of memory, already reported: the behaviour stays unregistered.
            FreeListHead(bucket.active);
            FreeListHead(bucket.pending);
            return;
        }
        it = m_Buckets.emplace(executionOrder, bucket).first;
    }
    node.RemoveFromList();
    node.InsertBefore(*it->second.pending);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& [order, bucket] : m_Buckets)
    {
        (void)order;
        bucket.active->SpliceAllToBack(*bucket.pending);
    }
}

template <typename Hook>
void BaseBehaviourManager::CommonUpdate(Hook hook)
{
    IntegrateLists();
    for (auto& [order, bucket] : m_Buckets)
    {
        (void)order;
        // The pass owns the bucket's behaviours in a private list. Each is moved
        // back to the active list right before its hook runs, so a behaviour that
        // leaves or re-registers meanwhile simply is no longer in the private list.
        BehaviourListNode passList;
        passList.MakeEmptyList();
        passList.SpliceAllToBack(*bucket.active);
        while (!passList.IsEmptyList())
        {
            BehaviourListNode& current = *passList.GetNext();
            current.RemoveFromList();
            current.InsertBefore(*bucket.active);
            hook(*current.GetOwner());
        }
        passList.DetachAll();
    }
}

void BehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.Update(); });
}

void FixedBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.FixedUpdate(); });
}

void LateBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.LateUpdate(); });
}

void UpdateManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.Update(); });
}

BehaviourManager* GetBehaviourManager()
{
    return s_BehaviourManager;
}

FixedBehaviourManager* GetFixedBehaviourManager()
{
    return s_FixedBehaviourManager;
}

LateBehaviourManager* GetLateBehaviourManager()
{
    return s_LateBehaviourManager;
}

void CreateBehaviourManagers()
{
    if (s_BehaviourManager == nullptr)
        s_BehaviourManager = VELTO_NEW(BehaviourManager, kMemManager);
    if (s_FixedBehaviourManager == nullptr)
        s_FixedBehaviourManager = VELTO_NEW(FixedBehaviourManager, kMemManager);
    if (s_LateBehaviourManager == nullptr)
        s_LateBehaviourManager = VELTO_NEW(LateBehaviourManager, kMemManager);
    if (s_UpdateManager == nullptr)
        s_UpdateManager = VELTO_NEW(UpdateManager, kMemManager);
}

void DestroyBehaviourManagers()
{
    VELTO_DELETE(s_BehaviourManager, kMemManager);
    VELTO_DELETE(s_FixedBehaviourManager, kMemManager);
    VELTO_DELETE(s_LateBehaviourManager, kMemManager);
    VELTO_DELETE(s_UpdateManager, kMemManager);
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
    s_UpdateManager = nullptr;
}
