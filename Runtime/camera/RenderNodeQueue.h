#pragma once
// RenderNodeQueue: the render nodes (Runtime/culling/RenderNode.h) of one
// camera's visible renderers, and the preparation of a queue from a camera's
// culling result in parallel jobs (up to 16 ranges, written without locks, compacted by a combine job)
// with the items the jobs cannot complete finished on the main thread.
//
// Threading: BeginPrepare and EndPrepare on the main thread; each job writes
// only its own range of the node array and its own buffers.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/culling/RenderNode.h"

struct CameraCullingOutput;

// Per-type fills: the main-thread fill and the job fill write the node at the
// item's node index (and answer it, -1 when none; a job fill answers -2 to
// defer the item to the main thread). Their last argument is userData, or,
// for a type that gives createData, the context createData(userData) made for
// that job (or for the main thread's fills) when the preparation began; each
// such context goes to destroyData when the preparation ends, so a type can
// gather per-job state without locks.
using RenderNodeFillFunction = int32_t (*)(RenderNodeQueue& queue, const RenderNodeFillItem& item, void* userData);
void RegisterRenderNodeCallbacks(int32_t rendererType, RenderNodeFillFunction mainThreadFill,
                                 RenderNodeFillFunction jobFill, void* (*createData)(void* userData), void* userData,
                                 void (*destroyData)(void* context) = nullptr);
void ClearRenderNodeCallbacks();

class RenderNodeQueue
{
    // The node array and the buffers, taken from a pool with the queue and
    // given back when it goes, so that a queue made every frame reuses an
    // earlier one's capacity. They outlive the queue, so they are labelled
    // as the renderers' memory whatever label the queue was made with.
    struct Storage;
    std::unique_ptr<Storage> m_Storage;

public:
    // The label is the callers' statement of the queue's lifetime; the
    // pooled storage outlives every queue, so it is not used for it.
    explicit RenderNodeQueue(MemoryLabel label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    uint32_t GetNodeCount() const { return m_NodeCount; }
    // Nodes from this index on are callback nodes (kind 1), in ascending
    // queue order; the loops run them between their draws by render queue.
    uint32_t GetOrdinaryNodeCount() const { return m_CallbackStart < m_NodeCount ? m_CallbackStart : m_NodeCount; }
    // Appends a callback node after the ordinary nodes (main thread, after
    // preparation); nodes keep ascending queue order.
    uint32_t AddCallbackNode(int32_t renderQueue, RenderNodeCallback render, void* data);
    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    // Appends a zeroed node (main thread); answers its index.
    uint32_t AddNode();
    // Reserves slots for the jobs; the count stays as it is.
    void ResizeStorage(uint32_t count);
    void SetNodeCount(uint32_t count) { m_NodeCount = count; }
    RenderNodeBuffer& MainThreadBuffer() { return m_MainBuffer; }
    std::vector<RenderNodeBuffer*>& JobBuffers() { return m_JobBuffers; }

    // Preparation from the culling output's five visible lists. flags bit 0
    // adds projector nodes, bit 1 fills probe data.
    struct PrepareHeader;
    PrepareHeader* BeginPrepare(CameraCullingOutput& output, uint32_t flags, JobSyncPoint dependency);
    // The same from other index lists into the output's five sources (one
    // list and count per source); the lists stay in place until EndPrepare.
    PrepareHeader* BeginPrepare(CameraCullingOutput& output, const int32_t* const* lists, const uint32_t* counts,
                                uint32_t flags, JobSyncPoint dependency);
    // Answers whether the final count differs from the count at the start.
    bool EndPrepare(PrepareHeader* header);

    // Test and benchmark access: the worker count the split assumes (-1 =
    // the job system's).
    static void SetWorkerCountForSplit(int32_t workers);

private:
    dynamic_array<RenderNode>& m_Nodes;
    uint32_t m_NodeCount = 0;
    uint32_t m_CallbackStart = UINT32_MAX;
    RenderNodeBuffer& m_MainBuffer;
    std::vector<RenderNodeBuffer*>& m_JobBuffers;
};

// The synchronous form: BeginPrepare then EndPrepare.
void PrepareRenderNodeQueue(CameraCullingOutput& output, uint32_t flags, RenderNodeQueue& queue);

// The fills every renderer type builds on.
void FillRenderNodeCommon(const BaseRenderer& renderer, RenderNode& node, float lodFade);
// Acquires each slot's shared material data (the default material for slot
// ID 0, custom queue -1). In a job (inJob) a slot whose material is not loaded
// releases what was taken and answers false.
bool FillRenderNodeMaterials(const BaseRenderer& renderer, const RenderNodeFillItem& item, RenderNode& node);
// Releases the node's property block and material references.
void ReleaseRenderNode(RenderNode& node);
int32_t FillRenderNodeDefault(RenderNodeQueue& queue, const RenderNodeFillItem& item);

// The split of n items for w workers: min(2w + 2, ceil(n / 128)) ranges, at
// most 16, 1 without workers.
uint32_t RenderNodeJobRangeCount(uint32_t items, int32_t workers);

// The compaction of the combine job over ranges (start, written count): moves
// nodes from the ends of the last ranges into earlier gaps so the written
// nodes are contiguous from 0; answers the number written. Exposed for tests.
struct RenderNodeJobRange
{
    uint32_t start = 0;
    uint32_t written = 0;
};
uint32_t CompactRenderNodeRanges(RenderNode* nodes, RenderNodeJobRange* ranges, uint32_t rangeCount);
