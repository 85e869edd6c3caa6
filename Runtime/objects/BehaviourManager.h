#pragma once
// The behaviour update managers: every frame the player loop asks them to call
// one per-frame hook (Update, FixedUpdate or LateUpdate) on every registered
// behaviour, bucket by bucket in ascending execution order.
//
// Rules:
// - A behaviour joins a manager through AddBehaviour, which puts its node at
//   the end of its bucket's pending list; pending behaviours join the active
//   list at the start of the next pass. A behaviour leaves by taking its own
//   node out (BehaviourListNode::RemoveFromList); no manager call is involved.
// - During a pass each behaviour present at its start is called at most once,
//   in list order. Hooks may add, remove, enable or disable any behaviour,
//   themselves included: a removed behaviour whose turn had not come is not
//   called, and one added during the pass waits for the next pass.
// - The managers never own behaviours: a behaviour takes its nodes out before
//   it is destroyed (a node also does so itself when destroyed).
// - A pass allocates nothing. Adding allocates only when a bucket's arrays
//   must grow or an execution order has no bucket yet; buckets live until the
//   manager is destroyed.
// Main thread only; no locks.
//
// Layout: a bucket keeps its behaviours in two dense arrays of slots (active
// and pending) so that a pass is a linear walk. Removing a behaviour clears its
// slot (a tombstone) rather than moving others, so the indices a running pass
// walks stay valid whatever its hooks do; tombstones are squeezed out when the
// pending array joins the active one at the start of the next outermost pass.
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "Runtime/core/Containers/StlAllocator.h"

class Behaviour;
class BehaviourListNode;

// One dense array of a bucket. A slot whose owner is null is a tombstone.
struct BehaviourSlotList
{
    struct Slot
    {
        Behaviour* owner;
        BehaviourListNode* node;
    };
    std::vector<Slot, StlAllocator<Slot, kMemManager>> slots;
    uint32_t tombstones = 0;
};

// The place of one behaviour in one manager, embedded in the behaviour; a node
// is in at most one list at a time.
class BehaviourListNode
{
public:
    BehaviourListNode() = default;
    explicit BehaviourListNode(Behaviour* owner)
        : m_Owner(owner)
    {
    }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;
    ~BehaviourListNode() { RemoveFromList(); }

    Behaviour* GetOwner() const { return m_Owner; }
    void SetOwner(Behaviour* owner) { m_Owner = owner; }
    bool IsInList() const { return m_List != nullptr; }
    // Leaves whatever list holds the node; nothing when it is in none.
    void RemoveFromList()
    {
        if (m_List == nullptr)
            return;
        m_List->slots[m_Index] = BehaviourSlotList::Slot{nullptr, nullptr};
        ++m_List->tombstones;
        m_List = nullptr;
    }

private:
    friend class BaseBehaviourManager;

    Behaviour* m_Owner = nullptr;
    BehaviourSlotList* m_List = nullptr;
    uint32_t m_Index = 0;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Moves the node out of any list to the end of the pending list of the
    // order's bucket.
    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);
    // Moves every pending list, in order, to the end of its bucket's active list.
    void IntegrateLists();
    virtual void Update() = 0;

    size_t GetBucketCount() const { return m_Buckets.size(); }

protected:
    // The body of every subclass's Update; Hook calls the per-frame method.
    template <typename Hook>
    void CommonUpdate(Hook hook);

private:
    struct Bucket
    {
        BehaviourSlotList active;
        BehaviourSlotList pending;
    };
    using BucketMap =
        std::map<int32_t, Bucket, std::less<int32_t>, StlAllocator<std::pair<const int32_t, Bucket>, kMemManager>>;

    static void Append(BehaviourSlotList& list, BehaviourListNode& node);
    static void Compact(BehaviourSlotList& list);
    static void DetachAll(BehaviourSlotList& list);

    BucketMap m_Buckets;
    // Passes running on this manager (a hook may start another): while one
    // runs, the active arrays only grow at their end and are never compacted.
    int32_t m_PassDepth = 0;
};

// Calls Behaviour::Update; run by the script-update phase.
class BehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Behaviour::FixedUpdate; run once per fixed step while the world plays.
class FixedBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Behaviour::LateUpdate; run by the late-update phase.
class LateBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Behaviour::Update; nothing registers with it or runs it, but it lives
// and dies with the others.
class UpdateManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The singletons, made by the Behaviour class's init callback and destroyed by
// its clean-up; null outside that span.
BehaviourManager* GetBehaviourManager();
FixedBehaviourManager* GetFixedBehaviourManager();
LateBehaviourManager* GetLateBehaviourManager();

void CreateBehaviourManagers();
void DestroyBehaviourManagers();
