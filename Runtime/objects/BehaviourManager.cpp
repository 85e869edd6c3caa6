#include "Runtime/objects/BehaviourManager.h"

#include "Runtime/objects/Behaviour.h"

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;

// Below this many slots a pending array is not worth squeezing on the way.
constexpr size_t kBehaviourManagerCompactMinimum = 32;
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    // Behaviours normally leave before the managers die (they take their nodes
    // out in their own clean-up); any that did not are detached rather than left
    // pointing at freed arrays.
    for (auto& [order, bucket] : m_Buckets)
    {
        (void)order;
        DetachAll(bucket.active);
        DetachAll(bucket.pending);
    }
}

void BaseBehaviourManager::Append(BehaviourSlotList& list, BehaviourListNode& node)
{
    node.m_List = &list;
    node.m_Index = static_cast<uint32_t>(list.slots.size());
    list.slots.push_back(BehaviourSlotList::Slot{node.m_Owner, &node});
}

void BaseBehaviourManager::Compact(BehaviourSlotList& list)
{
    if (list.tombstones == 0)
        return;
    size_t kept = 0;
    for (const BehaviourSlotList::Slot& slot : list.slots)
    {
        if (slot.node == nullptr)
            continue;
        slot.node->m_Index = static_cast<uint32_t>(kept);
        list.slots[kept++] = slot;
    }
    list.slots.resize(kept);
    list.tombstones = 0;
}

void BaseBehaviourManager::DetachAll(BehaviourSlotList& list)
{
    for (const BehaviourSlotList::Slot& slot : list.slots)
    {
        if (slot.node != nullptr)
            slot.node->m_List = nullptr;
    }
    list.slots.clear();
    list.tombstones = 0;
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    auto it = m_Buckets.find(executionOrder);
    if (it == m_Buckets.end())
        it = m_Buckets.emplace(std::piecewise_construct, std::forward_as_tuple(executionOrder), std::forward_as_tuple())
                 .first;
    Bucket& bucket = it->second;
    node.RemoveFromList();

    // Pending arrays are never walked by a pass, so they can be squeezed at any
    // time; this bounds them when a behaviour is toggled often between passes.
    BehaviourSlotList& pending = bucket.pending;
    if (pending.slots.size() >= kBehaviourManagerCompactMinimum && pending.tombstones * 2 >= pending.slots.size())
        Compact(pending);
    Append(pending, node);

    // Room for the pending behaviours in the active array now, so that the
    // integration at the start of a pass never allocates.
    BehaviourSlotList& active = bucket.active;
    const size_t needed = active.slots.size() + pending.slots.size() - pending.tombstones;
    if (needed > active.slots.capacity())
        active.slots.reserve(needed > active.slots.capacity() * 2 ? needed : active.slots.capacity() * 2);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& [order, bucket] : m_Buckets)
    {
        (void)order;
        BehaviourSlotList& pending = bucket.pending;
        BehaviourSlotList& active = bucket.active;
        // A running pass walks the active arrays by index: leave them in place.
        if (m_PassDepth == 0)
            Compact(active);
        if (pending.slots.empty())
            continue;
        for (const BehaviourSlotList::Slot& slot : pending.slots)
        {
            if (slot.node != nullptr)
                Append(active, *slot.node);
        }
        pending.slots.clear();
        pending.tombstones = 0;
    }
}

template <typename Hook>
void BaseBehaviourManager::CommonUpdate(Hook hook)
{
    IntegrateLists();
    struct PassScope
    {
        int32_t& depth;
        explicit PassScope(int32_t& passDepth)
            : depth(passDepth)
        {
            ++depth;
        }
        ~PassScope() { --depth; }
        PassScope(const PassScope&) = delete;
        PassScope& operator=(const PassScope&) = delete;
    } scope(m_PassDepth);

    for (auto& [order, bucket] : m_Buckets)
    {
        (void)order;
        // The behaviours present now are the ones this pass calls: anything that
        // joins meanwhile goes to a pending array (or, from a nested pass, past
        // this end). A behaviour that leaves before its turn leaves a tombstone,
        // and its slot is never reused while the pass runs. The array may be
        // reallocated by a hook, so it is indexed afresh for every slot.
        BehaviourSlotList& active = bucket.active;
        const size_t count = active.slots.size();
        for (size_t i = 0; i < count; ++i)
        {
            Behaviour* owner = active.slots[i].owner;
            if (owner != nullptr)
                hook(*owner);
        }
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
