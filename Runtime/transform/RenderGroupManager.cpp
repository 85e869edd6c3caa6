#include "Runtime/transform/RenderGroupManager.h"

#include <cstring>

#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"

namespace
{
RenderGroupManager* s_RenderGroupManager = nullptr;

// The group class of this player: no class record, so it stays unregistered
// (no descendants) and no component's type ever derives from it.
RuntimeClassInfo s_GroupClassInfo;

void CreateRenderGroupManagerCallback(void*)
{
    CreateRenderGroupManager();
}

void DestroyRenderGroupManagerCallback(void*)
{
    DestroyRenderGroupManager();
}

[[maybe_unused]] const int s_Registered =
    RuntimeInitRegistration(0, &CreateRenderGroupManagerCallback, &DestroyRenderGroupManagerCallback, 0, nullptr);
} // namespace

// ---------------------------------------------------------------------------
// Groups

RenderGroup::RenderGroup(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_GroupIndex(kNoRenderGroup)
    , m_ParentGroupIndex(kNoRenderGroup)
    , m_Dirty(0)
    , m_SortWord(0)
{
}

RenderGroup::~RenderGroup()
{
    // A group must not stay reachable from the manager's list once gone.
    m_DirtyNode.RemoveFromList();
}

const RuntimeClassInfo* RenderGroup::GetGroupClassInfo()
{
    return &s_GroupClassInfo;
}

uint32_t RenderGroup::SortKeyOf(uint32_t sortWord)
{
    // Adding 0x8000 maps an int16 onto uint16 in the same order.
    const uint32_t low = (sortWord + 0x8000u) & 0xffffu;
    const uint32_t high = ((sortWord >> 16) + 0x8000u) & 0xffffu;
    return (low << 16) | high;
}

RenderGroup* FindRenderGroupOfClass(Velto::Component& component, const RuntimeClassInfo* groupClass)
{
    GameObject* start = component.GetGameObject();
    while (start != nullptr)
    {
        auto* group = static_cast<RenderGroup*>(FindComponentInParents(*start, groupClass));
        if (group == nullptr)
            return nullptr;
        if (group->GetEnabled() && group->IsAddedToManager() && group->m_GroupIndex != kNoRenderGroup)
            return group;
        // Not usable: look further up, above the game object holding it.
        GameObject* holder = group->GetGameObject();
        Transform* transform = holder != nullptr ? holder->GetTransform() : nullptr;
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        start = parent != nullptr ? parent->GetGameObject() : nullptr;
    }
    return nullptr;
}

RenderGroup* FindRenderGroup(Velto::Component& component)
{
    return FindRenderGroupOfClass(component, RenderGroup::GetGroupClassInfo());
}

// ---------------------------------------------------------------------------
// Manager

RenderGroupManager::RenderGroupManager()
    : m_Groups(kMemDynamicArray)
    , m_Records(kMemDynamicArray)
{
    m_DirtyList.MakeEmptyList();
}

RenderGroupManager::~RenderGroupManager()
{
    m_DirtyList.DetachAll();
}

void RenderGroupManager::CopyRecords(dynamic_array<RenderGroupRecord>& destination) const
{
    destination.Resize(m_Records.size());
    if (destination.size() == m_Records.size() && !m_Records.empty())
        std::memcpy(destination.data(), m_Records.data(), m_Records.size() * sizeof(RenderGroupRecord));
}

void RenderGroupManager::OnRendererChanged(Velto::Component& renderer, uint32_t& rendererGroupIndex)
{
    RenderGroup* group = FindRenderGroup(renderer);
    if (group == nullptr)
    {
        rendererGroupIndex = kNoRenderGroup;
        return;
    }
    group->m_Dirty = 1;
    const RenderGroup* root = group->m_DirtyNode.GetOwner();
    if (root != nullptr && root->m_GroupIndex != kNoRenderGroup)
    {
        group->m_DirtyNode.RemoveFromList();
        group->m_DirtyNode.InsertBefore(m_DirtyList);
    }
}

void RenderGroupManager::Update()
{
    if (m_Groups.empty())
        return;

    // Each node is taken off before its owner rebuilds, so the walk ends even
    // when the owner's rebuild leaves this node linked.
    while (!IsDirtyListEmpty())
    {
        RenderGroupListNode* node = m_DirtyList.GetNext();
        node->RemoveFromList();
        if (RenderGroup* owner = node->GetOwner())
            owner->Update();
    }

    // Records of groups that are not roots keep their bytes; new ones start
    // zeroed rather than with whatever the allocation held.
    m_Records.ResizeFill(m_Groups.size(), RenderGroupRecord{});
    if (m_Records.size() != m_Groups.size())
        return; // the growth failed (reported by the allocation)
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        const RenderGroup& group = *m_Groups[i];
        if (group.m_ParentGroupIndex != kNoRenderGroup)
            continue;
        const GameObject* gameObject = group.GetGameObject();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform == nullptr)
            continue;
        RenderGroupRecord& record = m_Records[i];
        record.position = transform->GetPosition();
        record.factors = Vector3f(1.0f, 1.0f, 1.0f);
        record.sortKey = RenderGroup::SortKeyOf(group.m_SortWord);
    }
}

RenderGroupManager* GetRenderGroupManager()
{
    return s_RenderGroupManager;
}

void CreateRenderGroupManager()
{
    if (s_RenderGroupManager == nullptr)
        s_RenderGroupManager = VELTO_NEW(RenderGroupManager, kMemManager);
}

void DestroyRenderGroupManager()
{
    VELTO_DELETE(s_RenderGroupManager, kMemManager);
    s_RenderGroupManager = nullptr;
}

void RenderGroupManagerUpdate()
{
    if (s_RenderGroupManager != nullptr)
        s_RenderGroupManager->Update();
}
