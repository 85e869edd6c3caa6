// The per-object event list: a singly linked list of pooled nodes, newest first.
// Each node carries a reference count so that a callback may remove nodes (its
// own or others) while the list is being invoked: removal only drops the list's
// reference, and the walk frees what it was holding last.
#include "Runtime/objects/ObjectEventPool.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/BlockPool.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"

namespace
{
static_assert(sizeof(ObjectEventNode) == 32, "event nodes are 32-byte pool blocks");

BlockPool* s_EventPool = nullptr;

[[maybe_unused]] const int s_PoolRegistered =
    RuntimeInitRegistration(0, &CreateObjectEventPool, &DestroyObjectEventPool, 0, nullptr);

void ReleaseNode(ObjectEventNode* node)
{
    if (node->m_RefCount.fetch_sub(1) == 1)
    {
        node->~ObjectEventNode();
        if (s_EventPool != nullptr)
            s_EventPool->Free(node);
    }
}
} // namespace

void CreateObjectEventPool(void*)
{
    if (s_EventPool == nullptr)
        s_EventPool = VELTO_NEW(BlockPool, kMemManager, kMemManager, "EventManager", 32, 4096, 16);
}

void DestroyObjectEventPool(void*)
{
    VELTO_DELETE(s_EventPool, kMemManager);
    s_EventPool = nullptr;
}

void Object::AddEventCallback(ObjectEventCallback callback, void* userData)
{
    if (s_EventPool == nullptr)
    {
        EngineLogFormat(
            __FILE__, __LINE__, kLogModeError,
            "Object::AddEventCallback(): the event pool does not exist (object %d); the callback is not added",
            m_InstanceID);
        return;
    }
    void* block = s_EventPool->AllocateBlock();
    if (block == nullptr)
        return; // reported by the pool
    ObjectEventNode* node = static_cast<ObjectEventNode*>(block);
    node->m_UserData = userData;
    node->m_Next = m_ObjectEventList;
    node->m_Callback = callback;
    new (&node->m_RefCount) std::atomic<int32_t>(1);
    m_ObjectEventList = node;
}

void Object::RemoveEventCallback(ObjectEventCallback callback, void* userData)
{
    ObjectEventNode* previous = nullptr;
    for (ObjectEventNode* node = m_ObjectEventList; node != nullptr; previous = node, node = node->m_Next)
    {
        if (node->m_Callback != callback || node->m_UserData != userData)
            continue;
        if (previous == nullptr)
            m_ObjectEventList = node->m_Next;
        else
            previous->m_Next = node->m_Next;
        // The node keeps its own link: a walk in progress may still stand before
        // it and must be able to step over it.
        ReleaseNode(node);
        return;
    }
}

bool Object::HasEventCallback(ObjectEventCallback callback, void* userData) const
{
    for (const ObjectEventNode* node = m_ObjectEventList; node != nullptr; node = node->m_Next)
    {
        if (node->m_Callback == callback && node->m_UserData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int32_t eventCode)
{
    for (ObjectEventNode* node = m_ObjectEventList; node != nullptr; node = node->m_Next)
        node->m_RefCount.fetch_add(1);

    ObjectEventNode* node = m_ObjectEventList;
    while (node != nullptr)
    {
        // The successor is read before the call: a callback that removes it
        // unlinks it from its predecessor, and reading the link afterwards would
        // step past it and leave the walk's reference on it unreleased.
        ObjectEventNode* next = node->m_Next;
        if (node->m_RefCount.load() > 1)
            node->m_Callback(node->m_UserData, this, eventCode);
        ReleaseNode(node);
        node = next;
    }
}

void Object::ReleaseEventList()
{
    ObjectEventNode* node = m_ObjectEventList;
    m_ObjectEventList = nullptr;
    while (node != nullptr)
    {
        ObjectEventNode* next = node->m_Next;
        ReleaseNode(node);
        node = next;
    }
}
