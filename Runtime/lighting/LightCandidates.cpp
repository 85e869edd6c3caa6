/*
 * Collects the light candidates of many nodes in parallel and joins them into one flat table.
 * Range jobs record offsets relative to their own array; the combine job shifts them to table
 * positions and frees the job record. The lights, nodes and table must outlive the work.
 */
#include "Runtime/lighting/LightCandidates.h"

#include <algorithm>

#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"

namespace
{
struct ObjectLightCullingJobData
{
    const CameraLightList* lights = nullptr;
    const LightCandidateNode* nodes = nullptr;
    ObjectLightCandidateTable* table = nullptr;
    JobRange ranges[kMaxJobRanges];
    uint32_t rangeCount = 0;
    std::vector<LightCandidate> rangeCandidates[kMaxJobRanges];
    std::vector<uint32_t> offsets; // one per node, relative to its range
};

void ObjectLightCullingRangeJob(void* data, uint32_t index)
{
    auto& job = *static_cast<ObjectLightCullingJobData*>(data);
    const JobRange& range = job.ranges[index];
    std::vector<LightCandidate>& out = job.rangeCandidates[index];
    // Five per node is only a starting capacity; the array grows if needed.
    out.reserve(static_cast<size_t>(range.itemCount) * 5);
    std::vector<LightCandidate> node;
    for (uint64_t k = 0; k < range.itemCount; ++k)
    {
        const size_t i = static_cast<size_t>(range.startIndex + k);
        const LightCandidateNode& n = job.nodes[i];
        const bool outside = CollectLightCandidates(*job.lights, n, node);
        // Taken before the append, so it marks the node's first candidate. With 12 candidates
        // already stored and an outside light, the entry is 0x8000000C.
        job.offsets[i] = static_cast<uint32_t>(out.size()) | (outside ? 0x80000000u : 0u);
        out.insert(out.end(), node.begin(), node.end());
    }
}

void ObjectLightCullingCombineJob(void* data)
{
    auto* job = static_cast<ObjectLightCullingJobData*>(data);
    ObjectLightCandidateTable& table = *job->table;
    size_t total = 0;
    for (uint32_t r = 0; r < job->rangeCount; ++r)
        total += job->rangeCandidates[r].size();
    table.candidates.clear();
    table.candidates.reserve(total);
    table.offsets.assign(job->offsets.size() + 1, 0);
    for (uint32_t r = 0; r < job->rangeCount; ++r)
    {
        // Ranges are appended in order: if range 0 holds 7 candidates, local offset 3 in range 1
        // becomes 10.
        const uint32_t base = static_cast<uint32_t>(table.candidates.size());
        const JobRange& range = job->ranges[r];
        for (uint64_t k = 0; k < range.itemCount; ++k)
        {
            const size_t i = static_cast<size_t>(range.startIndex + k);
            // The flag is masked off before the addition and put back afterwards.
            table.offsets[i] = (job->offsets[i] & 0x80000000u) | ((job->offsets[i] & 0x7FFFFFFFu) + base);
        }
        table.candidates.insert(table.candidates.end(), job->rangeCandidates[r].begin(), job->rangeCandidates[r].end());
    }
    // Gives End a value for the last node.
    table.offsets.back() = static_cast<uint32_t>(table.candidates.size());
    delete job;
}
} // namespace

ObjectLightCandidateTable::~ObjectLightCandidateTable()
{
    // Running jobs write through a pointer to this table.
    Wait();
}

void ObjectLightCandidateTable::Wait()
{
    WaitJobSyncPoint(sync);
}

uint64_t ObjectLightCullingMinimumPerRange(uint64_t lightCount, uint64_t nodeCount)
{
    // 10 lights and 200 nodes give 2499 / 500 = 4 ranges, so 50 nodes each. The outer max covers
    // more ranges than nodes.
    const uint64_t ranges = (lightCount * nodeCount + 499) / 500;
    return ranges == 0 ? 1 : std::max<uint64_t>(1, nodeCount / ranges);
}

void ScheduleObjectLightCulling(const CameraLightList& lights, const LightCandidateNode* nodes, uint32_t count,
                                ObjectLightCandidateTable& table)
{
    // An earlier batch may still be writing here.
    table.Wait();
    table.candidates.clear();
    table.offsets.assign(static_cast<size_t>(count) + 1, 0);
    if (count == 0 || lights.lights.empty())
        return;
    auto* job = new ObjectLightCullingJobData();
    job->lights = &lights;
    job->nodes = nodes;
    job->table = &table;
    // Sized before submission, since range jobs write entries concurrently.
    job->offsets.assign(count, 0);
    job->rangeCount = static_cast<uint32_t>(
        SplitIntoJobRanges(job->ranges, count, ObjectLightCullingMinimumPerRange(lights.lights.size(), count)));
    SubmitParallelJob(table.sync, &ObjectLightCullingRangeJob, job, job->rangeCount, &ObjectLightCullingCombineJob, 0);
}
