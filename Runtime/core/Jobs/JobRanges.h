#pragma once
// Cutting work to fit the workers: ranges of items for parallel jobs, and
// items packed into fixed-size job blocks. Pure bookkeeping; the job block
// state belongs to one thread.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"

// Callers provide room for kMaxJobRanges ranges.
constexpr uint64_t kMaxJobRanges = 16;

struct JobRange
{
    uint64_t startIndex;
    uint64_t itemCount;
    uint64_t rangeCount; // the number of ranges the split produced
};

// The engine queue's worker count; 0 without a job system.
int32_t GetJobWorkerCount();

// 1 without workers; else min(2 x workers + 2, ceil(n / m)), at most 16. A
// minimum of 0 counts as 1.
uint64_t ChooseJobRangeCount(uint64_t itemCount, uint64_t minimumPerRange);
uint64_t ChooseJobRangeCountForWorkers(int32_t workerCount, uint64_t itemCount, uint64_t minimumPerRange);

// Ranges of ceil(n / k) items, the last taking the remainder; returns their
// number (0 for no items or k = 0). Expects room for k ranges.
uint64_t SplitIntoRanges(JobRange* ranges, uint64_t itemCount, uint64_t rangeCount);
uint64_t SplitIntoJobRanges(JobRange* ranges, uint64_t itemCount, uint64_t minimumPerRange);

// Job blocks hold at most `blockCapacity` items; each block lists a run of
// ranges. A zeroed state (with a zeroed first block entry) starts at block 0.
struct JobBlockEntry
{
    int64_t firstRange;
    int64_t rangeCount;
    uint64_t userWord; // left to the caller
};

struct JobItemRange
{
    uint64_t startInGroup;
    uint64_t itemCount;
    uint64_t userWord; // left to the caller
};

struct JobBlockState
{
    int64_t currentBlock;
    uint64_t itemsInBlock;
    int64_t nextItemGroup;
    JobBlockEntry* blocks; // expects room for every block the items need
    uint64_t blockCapacity;
};

struct JobRangeSpan
{
    int64_t firstRange;
    int64_t rangeCount;
};

// Places the n items of one item group, in order, filling the current block
// and opening new ones; each range also records its item-group number. A group
// of 0 items adds no range but uses up a group number.
JobRangeSpan AddItemsToJobBlocks(JobBlockState& state, uint64_t itemCount, dynamic_array<JobItemRange>& ranges,
                                 dynamic_array<int32_t>& itemGroups);
// The end of the last non-empty block's ranges; 0 when every block is empty.
int64_t LastJobBlockEnd(const JobBlockEntry* blocks, int64_t blockCount);
// Takes the last range of the last non-empty block above the floor and
// returns its index; -1 when there is none.
int64_t PopLastJobBlockIndex(JobBlockEntry* blocks, int64_t blockCount, int64_t floorIndex);
