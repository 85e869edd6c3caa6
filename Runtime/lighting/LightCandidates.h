#pragma once
// The light candidates of every lit node of a camera, computed in range jobs:
// per node its lights by decreasing importance (CollectLightCandidates) and
// whether one of them is a near-but-outside light. Each range job writes
// only its own candidate array and its own segment of the offsets; the
// combine step joins them. Readers wait on the table's sync point first.
#include <cstdint>
#include <vector>

#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/lighting/ForwardLightList.h"

struct ObjectLightCandidateTable
{
    ~ObjectLightCandidateTable();
    JobSyncPoint sync;
    std::vector<LightCandidate> candidates;
    // Node count + 1 entries: bits 0-30 the node's first candidate, bit 31 a
    // near-but-outside candidate; the last entry the total.
    std::vector<uint32_t> offsets;

    void Wait();
    uint32_t Begin(uint32_t node) const { return offsets[node] & 0x7FFFFFFFu; }
    uint32_t End(uint32_t node) const { return offsets[node + 1] & 0x7FFFFFFFu; }
    bool HasOutsideLights(uint32_t node) const { return (offsets[node] & 0x80000000u) != 0; }
};

// The fewest nodes a range takes so that each handles about 500 node-light
// pairs: max(1, n / ((lights · n + 499) / 500)).
uint64_t ObjectLightCullingMinimumPerRange(uint64_t lightCount, uint64_t nodeCount);
// Fills the table for the nodes (read until the table's sync point
// completes; the lights likewise). Nothing runs without nodes or lights:
// the table is then empty with zero offsets.
void ScheduleObjectLightCulling(const CameraLightList& lights, const LightCandidateNode* nodes, uint32_t count,
                                ObjectLightCandidateTable& table);
