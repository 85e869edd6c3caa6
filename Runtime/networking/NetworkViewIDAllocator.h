#pragma once
// The view-ID allocator: allocated view IDs are handed out in batches of
// consecutive identifiers, batch b covering b × size to b × size + size - 1.
// The server keeps who owns each batch; every peer keeps the batches it holds,
// so any peer can tell a view's owner from its identifier alone.
// Main thread, inside the network manager.
#include <cstdint>
#include <vector>

#include "Runtime/networking/NetworkViewID.h"

class NetworkViewIDAllocator
{
public:
    struct FreeRange
    {
        uint32_t first;
        uint32_t count;
    };

    // Sets the four values and empties the batch lists.
    void Reset(uint32_t batchSize, uint32_t minimumAvailable, int32_t sceneViewOwner, int32_t ownPlayerID);

    // Appends the player to the batch owners; the new batch's number.
    uint32_t AllocateBatch(int32_t playerID);
    // Allocated identifiers the compact view-ID form can carry: 0 to this - 1.
    static constexpr uint64_t kViewIDSpace = 536870912ull;

    // A batch this peer now holds. False, adding nothing, when the batch's
    // range (computed in 64 bits: batch and size come from the server) does
    // not lie wholly inside the compact form's space.
    bool AddBatch(uint32_t batch);
    // Scene IDs belong to the scene-view owner. An allocated ID: without own
    // batches (the server) the batch's recorded owner, -1 past the end; with
    // own batches the own player for one of them, else the scene-view owner.
    int32_t FindOwner(const NetworkViewID& viewID) const;

    // Batches recorded for the player (the server's count, for its cap).
    uint32_t CountBatchesOf(int32_t playerID) const;

    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    int32_t GetOwnPlayerID() const { return m_OwnPlayerID; }
    const std::vector<int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const std::vector<uint32_t>& GetOwnBatches() const { return m_OwnBatches; }
    const std::vector<FreeRange>& GetFreeRanges() const { return m_FreeRanges; }

private:
    std::vector<int32_t> m_BatchOwners;
    std::vector<uint32_t> m_OwnBatches;
    std::vector<FreeRange> m_FreeRanges;
    uint32_t m_BatchSize = 50;
    uint32_t m_MinimumAvailable = 100;
    int32_t m_Counter = 0;
    int32_t m_OwnPlayerID = -1;
    int32_t m_SceneViewOwner = 0;
};
