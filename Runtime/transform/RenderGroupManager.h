#pragma once
// Render groups: a group component on a renderer's game object or on one of
// its ancestors gathers every renderer below it under one sort word. The
// manager keeps the registered groups, one record per group rebuilt every frame
// (cameras copy them into their render snapshot), and the groups whose
// membership must be rebuilt before the next render.
//
// In this player the group component class has no class record: the lookup
// never finds a group, a renderer's group index stays kNoRenderGroup, the group
// list stays empty and the per-frame update returns at once. The manager, its
// update and the renderer-side lookup still run as they would with groups.
//
// Lifetime: the manager is created by a run-time initialisation callback and
// destroyed by its clean-up. Its per-frame update is RenderGroupManagerUpdate,
// for the player loop's render-group slot. Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Behaviour.h"

class RenderGroup;
struct RuntimeClassInfo;

// 20-bit group index meaning "no group" (for a renderer) or "not indexed" /
// "root group" (for a group's own and parent index).
constexpr uint32_t kNoRenderGroup = 0xfffff;

// Cameras copy these as one block of bytes.
struct RenderGroupRecord
{
    Vector3f position; // world position of the group's transform
    Vector3f factors;  // all 1
    uint32_t sortKey;
};
static_assert(sizeof(RenderGroupRecord) == 28, "RenderGroupRecord is copied as raw bytes");

// A link in the manager's circular list of dirty groups; the manager holds the
// head (owner null). The owner of a group's node is the root group of its
// chain.
using RenderGroupListNode = ListElement<RenderGroup>;

// What the manager needs of a group component. The concrete group class
// rebuilds its membership in Update and registers in the manager's group list.
class RenderGroup : public Behaviour
{
public:
    RenderGroup(MemoryLabel label, ObjectCreationMode mode);
    ~RenderGroup() override;

    // The class the lookup searches for. It is never registered here, so it
    // matches no component.
    static const RuntimeClassInfo* GetGroupClassInfo();

    // The sort key of a sort word holding two int16 values (low half first):
    // ordered by the low half, then the high half, both as signed values.
    static uint32_t SortKeyOf(uint32_t sortWord);

    uint32_t m_GroupIndex : 20;
    uint32_t m_ParentGroupIndex : 20;
    uint8_t m_Dirty;
    RenderGroupListNode m_DirtyNode;
    uint32_t m_SortWord;
};

class RenderGroupManager
{
public:
    RenderGroupManager();
    // Empties the dirty list.
    ~RenderGroupManager();
    RenderGroupManager(const RenderGroupManager&) = delete;
    RenderGroupManager& operator=(const RenderGroupManager&) = delete;

    // Sizes the destination to the record count and copies the records.
    void CopyRecords(dynamic_array<RenderGroupRecord>& destination) const;

    // For every renderer of a transform whose hierarchy changed, and for a
    // renderer in a group whose own sort values changed. Without a group the
    // renderer's group index (the renderer's 20-bit field, passed in) becomes
    // kNoRenderGroup; with one, the group is marked dirty and, when its root
    // group is indexed, moved to the tail of the dirty list.
    void OnRendererChanged(Velto::Component& renderer, uint32_t& rendererGroupIndex);

    // Per frame: rebuilds the dirty groups, then writes the record of every
    // root group.
    void Update();

    // The registered groups; the group class adds and removes itself.
    dynamic_array<RenderGroup*>& GetGroups() { return m_Groups; }
    const dynamic_array<RenderGroupRecord>& GetRecords() const { return m_Records; }
    // The sentinel of the dirty list; groups link their nodes before it.
    RenderGroupListNode& GetDirtyList() { return m_DirtyList; }
    bool IsDirtyListEmpty() const { return m_DirtyList.IsEmptyList(); }

private:
    dynamic_array<RenderGroup*> m_Groups;
    dynamic_array<RenderGroupRecord> m_Records;
    RenderGroupListNode m_DirtyList;
};

// The nearest enabled, registered and indexed group of the component's game
// object or its ancestors; null when there is none.
RenderGroup* FindRenderGroup(Velto::Component& component);
// The same lookup for the group class given (tests use a registered stand-in).
RenderGroup* FindRenderGroupOfClass(Velto::Component& component, const RuntimeClassInfo* groupClass);

// Null before the run-time initialisation and after the clean-up.
RenderGroupManager* GetRenderGroupManager();
// The run-time initialisation and clean-up callbacks (registered by this
// module); each does nothing when already done.
void CreateRenderGroupManager();
void DestroyRenderGroupManager();
// The per-frame entry of the player loop's render-group slot; nothing without
// a manager.
void RenderGroupManagerUpdate();
