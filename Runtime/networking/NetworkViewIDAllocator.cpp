/*
 * Keeps the batch records and tells a view's owner from the batch its identifier falls in. Batch
 * numbers are indices into the owner list, and ranges and lookups are computed from the batch
 * size, so a new size has to come through Reset, which empties the lists recorded under the old
 * one.
 */
#include "Runtime/networking/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Reset(uint32_t batchSize, uint32_t minimumAvailable, int32_t sceneViewOwner,
                                   int32_t ownPlayerID)
{
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_SceneViewOwner = sceneViewOwner;
    m_OwnPlayerID = ownPlayerID;
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_FreeRanges.clear();
    m_Counter = 0;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int32_t playerID)
{
    m_BatchOwners.push_back(playerID);
    return static_cast<uint32_t>(m_BatchOwners.size() - 1);
}

bool NetworkViewIDAllocator::AddBatch(uint32_t batch)
{
    // In 32 bits a large batch or size wraps the range onto identifiers the
    // batch does not cover.
    const uint64_t first = static_cast<uint64_t>(batch) * m_BatchSize;
    // With size 50, batch 10737417 ends at identifier 536870899 and is accepted; batch 10737418
    // would reach 536870949 and is refused.
    if (first + m_BatchSize > kViewIDSpace)
        return false;
    m_OwnBatches.push_back(batch);
    m_FreeRanges.push_back({static_cast<uint32_t>(first), m_BatchSize});
    return true;
}

int32_t NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.m_Type == NetworkViewID::kSceneID)
        return m_SceneViewOwner;
    // With size 50, identifier 120 lies in batch 2. A size of zero would divide by zero, so it
    // maps to batch 0.
    const uint32_t batch = m_BatchSize != 0 ? viewID.m_ID / m_BatchSize : 0;
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    const bool own = std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end();
    return own ? m_OwnPlayerID : m_SceneViewOwner;
}

uint32_t NetworkViewIDAllocator::CountBatchesOf(int32_t playerID) const
{
    return static_cast<uint32_t>(std::count(m_BatchOwners.begin(), m_BatchOwners.end(), playerID));
}
