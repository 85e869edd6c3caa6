#pragma once
// PostLoadQueue: a batch of objects that came into existence together (a load,
// the components of a game object that becomes active, the clones of an
// instantiation), activated with Object::OnLoaded in an order that lets each
// class rely on the ones it depends on: managers, then game objects and
// transforms, textures, shaders and materials, other assets, components, and
// script behaviours last. The batch is split into 16 queues chosen by class:
//
//   0 managers            1 GameObject           2 Transform (and derived)
//   3 textures            4 Shader               5 Material
//   7 other assets        8 UI::Canvas           9 Rigidbody
//  12 other components   13 Animator            15 MonoBehaviour
//   (6, 10, 11 and 14 receive no class)
//
// Each activation looks the object up again by its instance ID, so an object
// destroyed by an earlier activation of the same batch is skipped. A batch that
// RegisterAll put into the map, every object under its own ID, skips the
// lookup while no object has left the map since: the lookup could only find
// the same object then.
// Main thread only; RegisterAll takes the object registry lock for the batch.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/objects/BaseObject.h"

// The script execution order of the behaviours that ActivateWithScriptOrder
// sorts. Owner: Runtime/Mono (the script component's class start-up, so every
// program that makes script components has it). Main thread, during an
// activation. The null object answers 0 for every behaviour (logged once):
// behaviours then wake in creation order.
class IScriptExecutionOrderService
{
public:
    // behaviour: a live script component. The order stored with its script, 0
    // for a behaviour without one.
    virtual int32_t GetScriptExecutionOrder(Object& behaviour) = 0;

protected:
    ~IScriptExecutionOrderService() = default;
};
OwnerServiceSlot<IScriptExecutionOrderService>& ScriptExecutionOrderServiceSlot();

class PostLoadQueue
{
public:
    static constexpr int kQueueCount = 16;

    // The object, its instance ID and its class record, taken when it is added.
    using Entry = LoadedObjectRecord;

    explicit PostLoadQueue(MemoryLabel label = kMemTempAlloc);
    ~PostLoadQueue() = default;
    PostLoadQueue(const PostLoadQueue&) = delete;
    PostLoadQueue& operator=(const PostLoadQueue&) = delete;

    // 16 empty queues under the label (any earlier content is dropped).
    void Init(MemoryLabel label);
    // Queues 1 to 15 make room for count entries; queue 0 (managers) does not.
    void Reserve(size_t count);
    void Add(Object* object);
    // Under the object registry lock: refreshes each queued object's cached type
    // index and inserts it into the ID map (objects made by the loading thread).
    void RegisterAll();
    // Grows the ID map for the whole batch ahead of RegisterAll, which then
    // only inserts (unless IDs leave the map in between: the map may then
    // shrink first).
    void ReserveRegistration() const;
    // Queue by queue, each sorted by ascending instance ID. The game objects'
    // queue runs with the callback restrictions set to "no messages". With
    // checks (loads from files) each queue first runs CheckConsistency on all of
    // its objects, so stored data is repaired before anything is activated.
    void ActivateInIDOrder(int32_t loadMode, bool withChecks = false);
    // Sorts each queue by ascending instance ID ahead of ActivateInIDOrder,
    // which then skips the sort of every queue not added to since; any thread
    // that owns the batch.
    void SortByInstanceID();
    // Queue by queue in the order of adding; the behaviours' queue is sorted by
    // script execution order, equal orders by descending instance ID (creation
    // order, since run-time IDs decrease).
    void ActivateWithScriptOrder(int32_t loadMode);
    void Clear();

    const dynamic_array<Entry>& GetQueue(int index) const { return m_Queues[index]; }
    size_t GetTotalCount() const;

    // The queue an object of the class goes to.
    static int QueueIndexForClass(const RuntimeClassInfo* classInfo);

private:
    void ActivateQueue(const dynamic_array<Entry>& queue, int32_t loadMode, bool withChecks = false) const;
    // The entry's object when it is certainly still registered, else the lookup.
    Object* CurrentObject(const Entry& entry) const;

    dynamic_array<Entry> m_Queues[kQueueCount];
    // Set by RegisterAll when every entry holds its ID in the map, with the
    // map's removal count at that time.
    bool m_AllRegistered = false;
    uint64_t m_RemovalsAtRegister = 0;
    // One bit per queue: sorted by ascending instance ID and not added to
    // since, so ActivateInIDOrder need not check the order again.
    uint32_t m_SortedByID = 0;
};
