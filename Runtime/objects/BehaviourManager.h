#pragma once
// The behaviour update managers: every frame the player loop asks them to call
// one per-frame hook (Update, FixedUpdate or LateUpdate) on every registered
// behaviour, bucket by bucket in ascending execution order.
//
// Rules:
// - A behaviour joins a manager through AddBehaviour, which puts its list node
//   at the end of its bucket's pending list; pending behaviours join the active
//   list at the start of the next pass. A behaviour leaves by unlinking its own
//   node (BehaviourListNode::RemoveFromList); no manager call is involved.
// - During a pass each behaviour present at its start is called at most once,
//   in list order. Hooks may add, remove, enable or disable any behaviour,
//   themselves included: a removed behaviour whose turn had not come is not
//   called, and one added during the pass waits for the next pass.
// - The managers never own behaviours: a behaviour unlinks its nodes before it
//   is destroyed.
// - A pass allocates nothing. Adding allocates only for an execution order that
//   has no bucket yet; buckets live until the manager is destroyed.
// Main thread only; no locks.
#include <cstdint>
#include <map>

#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/core/Containers/StlAllocator.h"

class Behaviour;

// A link of one behaviour in one manager, embedded in the behaviour; a node
// is in at most one list at a time. A list head is a node without owner.
using BehaviourListNode = IntrusiveListNode<Behaviour>;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Moves the node out of any list into the pending list of the order's bucket.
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
        BehaviourListNode* active = nullptr;
        BehaviourListNode* pending = nullptr;
    };
    using BucketMap =
        std::map<int32_t, Bucket, std::less<int32_t>, StlAllocator<std::pair<const int32_t, Bucket>, kMemManager>>;

    BucketMap m_Buckets;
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
