/*
 * Decides which of two behaviours comes first. CompareExecutionOrder calls GetExecutionOrder on
 * both, which reads a script component's order from its script cache and looks any other behaviour
 * up by class ID in one global table. That table exists between Create and Destroy; without a
 * cache or a table the order is 0.
 */
#include "Runtime/Mono/BehaviourExecutionOrder.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
BehaviourExecutionOrder* s_BehaviourExecutionOrder = nullptr;
}

BehaviourExecutionOrder* BehaviourExecutionOrder::Get()
{
    return s_BehaviourExecutionOrder;
}

void BehaviourExecutionOrder::Create()
{
    if (s_BehaviourExecutionOrder == nullptr)
        s_BehaviourExecutionOrder = VELTO_NEW(BehaviourExecutionOrder, kMemManager);
}

void BehaviourExecutionOrder::Destroy()
{
    VELTO_DELETE(s_BehaviourExecutionOrder, kMemManager);
    // Cleared so that Get returns null and a later Create builds a new table.
    s_BehaviourExecutionOrder = nullptr;
}

BehaviourExecutionOrder::Entry BehaviourExecutionOrder::GetEntry(int32_t classID) const
{
    return classID >= 0 && classID < kClassIDCount ? m_Entries[classID] : Entry();
}

void BehaviourExecutionOrder::SetOrder(int32_t classID, int32_t order)
{
    if (classID >= 0 && classID < kClassIDCount)
        m_Entries[classID].order = order;
}

int32_t GetExecutionOrder(const Behaviour& behaviour)
{
    if (IsDerivedFrom<MonoBehaviour>(&behaviour))
    {
        const MonoScriptCache* cache = static_cast<const MonoBehaviour&>(behaviour).GetScriptCache();
        return cache != nullptr ? cache->executionOrder : 0;
    }
    const BehaviourExecutionOrder* table = BehaviourExecutionOrder::Get();
    return table != nullptr ? table->GetEntry(behaviour.GetClassInfo()->GetClassID()).order : 0;
}

bool CompareExecutionOrder(const Behaviour& a, const Behaviour& b)
{
    // Strict: two behaviours of equal order compare false both ways.
    return GetExecutionOrder(a) < GetExecutionOrder(b);
}
