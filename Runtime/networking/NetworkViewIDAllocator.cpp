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

void NetworkViewIDAllocator::AddBatch(uint32_t batch)
{
    m_OwnBatches.push_back(batch);
    m_FreeRanges.push_back({batch * m_BatchSize, m_BatchSize});
}

int32_t NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.m_Type == NetworkViewID::kSceneID)
        return m_SceneViewOwner;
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
