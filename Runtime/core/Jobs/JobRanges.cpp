/*
 * Cuts item counts into ranges by division that rounds up, and packs item groups into blocks of
 * fixed capacity. For parallel jobs a range count is chosen from workers and items, and the
 * caller's array is then filled. Block packing continues from a state the caller keeps, so a later
 * call goes on in the partly filled block, and the last two functions search the block table from
 * its end.
 */
#include "Runtime/core/Jobs/JobRanges.h"

#include <algorithm>

#include "Runtime/core/Assert.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"

int32_t GetJobWorkerCount()
{
    const JobWorkerQueue* queue = JobWorkerQueueInstance();
    return queue != nullptr ? queue->GetWorkerCount() : 0;
}

uint64_t ChooseJobRangeCountForWorkers(int32_t workerCount, uint64_t itemCount, uint64_t minimumPerRange)
{
    if (workerCount <= 0)
        return 1;
    const uint64_t minimum = std::max<uint64_t>(minimumPerRange, 1);
    const uint64_t byItems = itemCount / minimum + (itemCount % minimum != 0 ? 1 : 0);
    const uint64_t byWorkers = 2 * static_cast<uint64_t>(workerCount) + 2;
    // With 3 workers, 100 items and a minimum of 30, byWorkers is 8 and byItems is 4, so the
    // answer is 4. No items gives 0 here.
    return std::min({byWorkers, byItems, kMaxJobRanges});
}

uint64_t ChooseJobRangeCount(uint64_t itemCount, uint64_t minimumPerRange)
{
    return ChooseJobRangeCountForWorkers(GetJobWorkerCount(), itemCount, minimumPerRange);
}

uint64_t SplitIntoRanges(JobRange* ranges, uint64_t itemCount, uint64_t rangeCount)
{
    if (rangeCount == 0 || itemCount == 0)
        return 0;
    const uint64_t perRange = itemCount / rangeCount + (itemCount % rangeCount != 0 ? 1 : 0);
    // Rounding the size up can leave fewer ranges than asked for: 10 items in 8 ranges gives 2
    // items each and so 5 ranges. Looping to rangeCount instead would push start past itemCount
    // and wrap the last subtraction.
    const uint64_t count = itemCount / perRange + (itemCount % perRange != 0 ? 1 : 0);
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t start = i * perRange;
        ranges[i] = JobRange{start, i + 1 < count ? perRange : itemCount - start, count};
    }
    return count;
}

uint64_t SplitIntoJobRanges(JobRange* ranges, uint64_t itemCount, uint64_t minimumPerRange)
{
    return SplitIntoRanges(ranges, itemCount, ChooseJobRangeCount(itemCount, minimumPerRange));
}

JobRangeSpan AddItemsToJobBlocks(JobBlockState& state, uint64_t itemCount, dynamic_array<JobItemRange>& ranges,
                                 dynamic_array<int32_t>& itemGroups)
{
    JobRangeSpan span{static_cast<int64_t>(ranges.size()), 0};
    const int32_t group = static_cast<int32_t>(state.nextItemGroup);
    // A block that holds nothing could never take the items.
    if (!VELTO_ASSERT(state.blockCapacity != 0, "AddItemsToJobBlocks(): job blocks of capacity 0"))
        return span;
    uint64_t placed = 0;
    while (placed < itemCount)
    {
        // A full block is left only when more items arrive, so an exact fit opens no empty block
        // behind it.
        if (state.itemsInBlock >= state.blockCapacity)
        {
            ++state.currentBlock;
            state.blocks[state.currentBlock].firstRange = static_cast<int64_t>(ranges.size());
            state.blocks[state.currentBlock].rangeCount = 0;
            state.itemsInBlock = 0;
        }
        // With a capacity of 8, 5 items in the block and 10 to place, the first pass takes 3 and
        // the second takes 7 in a new block.
        const uint64_t take = std::min(state.blockCapacity - state.itemsInBlock, itemCount - placed);
        ranges.PushBack(JobItemRange{placed, take, 0});
        itemGroups.PushBack(group);
        ++state.blocks[state.currentBlock].rangeCount;
        state.itemsInBlock += take;
        placed += take;
        ++span.rangeCount;
    }
    ++state.nextItemGroup;
    return span;
}

int64_t LastJobBlockEnd(const JobBlockEntry* blocks, int64_t blockCount)
{
    for (int64_t i = blockCount - 1; i >= 0; --i)
    {
        if (blocks[i].rangeCount != 0)
            return blocks[i].firstRange + blocks[i].rangeCount;
    }
    return 0;
}

int64_t PopLastJobBlockIndex(JobBlockEntry* blocks, int64_t blockCount, int64_t floorIndex)
{
    for (int64_t i = blockCount - 1; i > floorIndex; --i)
    {
        if (blocks[i].rangeCount != 0)
        {
            // Lowering the count first makes the sum below the index of the range just removed:
            // first range 4 and count 3 give 6.
            --blocks[i].rangeCount;
            return blocks[i].firstRange + blocks[i].rangeCount;
        }
    }
    return -1;
}
