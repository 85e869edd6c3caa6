/*
 * Turns visible scene nodes into render nodes with parallel jobs and owns the memory behind them.
 * BeginPrepare reserves a slot for each visible item, gives every job range its own slots and
 * buffer, and submits the jobs; a combine step then closes the gaps between the ranges. Items a
 * job cannot fill are deferred to EndPrepare, which waits for the jobs and fills them on the
 * calling thread. Storage, headers and buffers are pooled, so whatever an earlier use left must be
 * cleared. Nodes hold references on materials and property blocks until the queue's destructor
 * releases them.
 */
#include "Runtime/camera/RenderNodeQueue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/core/Containers/RecycledPool.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/shaders/Material.h"

namespace
{
// How one renderer type is filled by registered functions. A mainThreadFill is what switches the
// type over to them; jobFill is optional, and without it every item of the type is deferred. With
// createData set, the fills receive a context made by it in place of userData.
struct RenderNodeCallbackEntry
{
    RenderNodeFillFunction mainThreadFill = nullptr;
    RenderNodeFillFunction jobFill = nullptr;
    void* (*createData)(void* userData) = nullptr;
    void* userData = nullptr;
    void (*destroyData)(void* context) = nullptr;
};

RenderNodeCallbackEntry s_RenderNodeCallbacks[kRendererTypeCount];
// Negative means that the job system's own worker count is used.
int32_t s_RenderNodeSplitWorkers = -1;
constexpr uint32_t kRenderNodeItemsPerRange = 128;
// Kept apart from other negative results: -2 asks for another try on the main thread, while any
// other negative value drops the item.
constexpr int32_t kRenderNodeDeferItem = -2;

// A position in a source's index list, not a scene node pointer; EndPrepare finds the node again
// through the header's lists.
struct RenderNodeDeferredItem
{
    int32_t source;
    int32_t item;
};

// start is an absolute slot in the queue, count the items assigned and written the nodes finished.
// An item yields at most one node, so written never passes count and no range writes into the next
// one's slots.
struct RenderNodePrepareJob
{
    uint32_t start = 0;
    uint32_t count = 0;
    uint32_t written = 0;
    RenderNodeBuffer* buffer = nullptr;
    std::vector<RenderNodeDeferredItem> deferred;
};
} // namespace

// State of one preparation, shared by the jobs, the combine step and EndPrepare. The output and
// the index lists are borrowed, so both must stay alive and unchanged until EndPrepare returns.
struct RenderNodeQueue::PrepareHeader
{
    RenderNodeQueue* queue = nullptr;
    CameraCullingOutput* output = nullptr;
    uint32_t flags = 0;
    uint32_t total = 0;
    uint32_t startCount = 0;
    uint32_t rangeCount = 0;
    // Running totals of the list lengths: lengths 3, 0 and 5 give 0, 3, 3, 8, so overall item 4 is
    // entry 1 of source 2.
    uint32_t sourceStart[kRendererSourceCount + 1] = {};
    // The index lists into the output's sources (its visible lists, or
    // another pass's lists such as a light's shadow casters).
    const int32_t* lists[kRendererSourceCount] = {};
    Material* defaultMaterial = nullptr;
    RenderNodePrepareJob jobs[kMaxJobRanges];
    // The per-type contexts of each job, the main thread's last, with the
    // destroy step each was made for (the registration may change before
    // the preparation ends).
    static constexpr uint32_t kMainThreadContexts = kMaxJobRanges;
    void* contexts[kMaxJobRanges + 1][kRendererTypeCount] = {};
    void (*destroyData[kRendererTypeCount])(void* context) = {};
    bool usesContext[kRendererTypeCount] = {};
    JobSyncPoint sync;

    // The last argument of a fill of type in context slot.
    static void* FillArgument(const PrepareHeader& header, uint32_t slot, int32_t type, void* userData)
    {
        // The flag decides, not a null test: if createData returned null, the fill gets that null
        // and not userData.
        return header.usesContext[type] ? header.contexts[slot][type] : userData;
    }

    // As made, bar the capacity of the jobs' deferred lists.
    void Reset()
    {
        // A new field of the header has to be added here as well, or a pooled header carries its
        // old value into the next preparation.
        queue = nullptr;
        output = nullptr;
        flags = total = startCount = rangeCount = 0;
        for (uint32_t& start : sourceStart)
            start = 0;
        for (const int32_t*& list : lists)
            list = nullptr;
        defaultMaterial = nullptr;
        for (auto& slot : contexts)
            for (void*& context : slot)
                context = nullptr;
        for (auto& destroy : destroyData)
            destroy = nullptr;
        for (bool& uses : usesContext)
            uses = false;
        for (RenderNodePrepareJob& job : jobs)
        {
            job.start = job.count = job.written = 0;
            job.buffer = nullptr;
            job.deferred.clear();
        }
        sync = JobSyncPoint();
    }
};

// ---- Callbacks ----

void RegisterRenderNodeCallbacks(int32_t rendererType, RenderNodeFillFunction mainThreadFill,
                                 RenderNodeFillFunction jobFill, void* (*createData)(void* userData), void* userData,
                                 void (*destroyData)(void* context))
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        return;
    // Replaces the whole entry, so the last registration for a type wins; passing a null
    // mainThreadFill sends the type back to the renderer's own FillRenderNode.
    s_RenderNodeCallbacks[rendererType] = {mainThreadFill, jobFill, createData, userData, destroyData};
}

void ClearRenderNodeCallbacks()
{
    for (RenderNodeCallbackEntry& entry : s_RenderNodeCallbacks)
        entry = RenderNodeCallbackEntry();
}

// ---- Fills ----

namespace
{
// No light-probe proxy volume and no reflection probes until the draw looks
// them up.
void ResetRenderNodeProbeState(RenderNode& node)
{
    node.lightProbeProxyIndex = -1;
    node.reflectionProbeIndices[0] = -1;
}
} // namespace

// Expects a fresh node: the settings are overwritten without releasing a property block the node
// might already hold. Materials are left to FillRenderNodeMaterials.
void FillRenderNodeCommon(const BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    const RendererData& data = renderer.GetRendererData();
    node.nodeKind = 0;
    node.staticBatchKey = 0;
    node.sortingDistanceBias = 0;
    node.canvasOrder = 0;
    ResetRenderNodeProbeState(node);
    node.batchingKey[0] = node.batchingKey[1] = 0;
    node.runDraw = nullptr;
    node.worldMatrix = data.worldMatrix;
    node.previousWorldMatrix = data.previousWorldMatrix;
    node.worldBounds = data.worldBounds;
    node.localBounds = data.localBounds;
    node.transformType = data.transformType;
    node.settings = data.settings;
    // Nodes without a property block keep keys of 0 and so compare as equal to one another.
    node.propertyKeys[0] = node.propertyKeys[1] = 0;
    if (node.settings.propertyBlock != nullptr)
    {
        // Copying the settings copied only the pointer; the node needs a reference of its own,
        // which ReleaseRenderNode drops.
        node.settings.propertyBlock->AddRef();
        // The batcher and the sort keep apart nodes whose per-renderer values
        // differ (content) or do not fit one instance layout (layout).
        const auto* sheet = static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock);
        node.propertyKeys[0] = static_cast<int32_t>(sheet->ContentHash());
        node.propertyKeys[1] = static_cast<int32_t>(sheet->LayoutHash());
    }
    node.lodFade = lodFade;
    node.layer = renderer.GetLayer();
    const int32_t type = renderer.GetRendererType();
    node.rendererInstanceID = type <= 8 ? renderer.GetRendererInstanceID() : 0;
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

// Builds the node's material array in the item's buffer, holding a reference for each entry with
// shared data. It returns false only in a job that meets a material not in memory; the node then
// has no materials and the item must be filled on the main thread. A renderer without materials
// succeeds with a null array.
bool FillRenderNodeMaterials(const BaseRenderer& renderer, const RenderNodeFillItem& item, RenderNode& node)
{
    const int32_t count = renderer.GetMaterialCount();
    node.materialCount = count > 0 ? count : 0;
    if (count < 1)
    {
        node.materials = nullptr;
        return true;
    }
    RenderNodeBuffer& buffer = *item.buffer;
    auto* entries = static_cast<RenderNodeMaterial*>(buffer.Allocate(sizeof(RenderNodeMaterial) * count));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = renderer.GetMaterialInstanceID(i);
        Material* material = nullptr;
        // Stays -1 when a default material stands in, so BuildRenderObjectLists takes the queue
        // from the shader.
        int32_t queue = -1;
        if (id == 0)
        {
            material = item.defaultMaterial != nullptr ? item.defaultMaterial : Material::GetDefaultMaterial();
        }
        else
        {
            // Jobs must not load: only objects already in memory count.
            Object* object = item.inJob ? ResolveInstanceIDThreadSafe(id, 1) : ResolveInstanceID(id);
            material = ObjectCast<Material>(object);
            if (material == nullptr && item.inJob)
            {
                // ReleaseRenderNode cannot undo this, because node.materials is set only after the
                // loop. Entries before i are written and entry i is not, so the release stops
                // short of i.
                for (int32_t j = 0; j < i; ++j)
                    if (entries[j].shared != nullptr)
                        entries[j].shared->UnrefAndDelete();
                node.materials = nullptr;
                node.materialCount = 0;
                return false;
            }
            // Only the main thread gets here without a material: its lookup is the last attempt,
            // so the default takes over instead of another deferral.
            if (material == nullptr)
                material = Material::GetDefaultMaterial();
            else
                queue = material->m_CustomRenderQueue;
        }
        SharedMaterialData* shared = nullptr;
        if (material != nullptr)
        {
            if (item.inJob)
            {
                // A job only looks at shared data that already exists; if there is none the entry
                // stays null and BuildRenderObjectLists skips that slot. The reference is added by
                // hand here, whereas the pointer from AcquireSharedData is stored as it comes and
                // must already carry one.
                shared = const_cast<SharedMaterialData*>(material->PeekSharedData());
                if (shared != nullptr)
                    shared->AddRef();
            }
            else
            {
                shared = material->AcquireSharedData();
            }
        }
        entries[i].shared = shared;
        entries[i].customRenderQueue = queue;
    }
    node.materials = entries;
    return true;
}

int32_t FillRenderNodeDefault(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    RenderNode& node = queue.GetNode(item.nodeIndex);
    FillRenderNodeCommon(*item.renderer, node, item.lodFade);
    if (!FillRenderNodeMaterials(*item.renderer, item, node))
    {
        // The common step has already taken a reference on the property block. It must be dropped
        // now, because the job reuses this slot for its next item and resets the node without
        // releasing anything.
        ReleaseRenderNode(node);
        return kRenderNodeDeferItem;
    }
    node.customData = nullptr;
    node.customRender = nullptr;
    node.drawCallbacks[0] = node.drawCallbacks[1] = nullptr;
    node.runDraw = nullptr;
    node.cleanup = nullptr;
    node.batchingKey[0] = node.batchingKey[1] = 0;
    return static_cast<int32_t>(item.nodeIndex);
}

// Pointers and count are cleared along with the references, so a second call does nothing. The
// material array itself is not freed, as its memory belongs to the buffer it was allocated from.
void ReleaseRenderNode(RenderNode& node)
{
    if (node.settings.propertyBlock != nullptr)
    {
        node.settings.propertyBlock->UnrefAndDelete();
        node.settings.propertyBlock = nullptr;
    }
    for (int32_t i = 0; node.materials != nullptr && i < node.materialCount; ++i)
        if (node.materials[i].shared != nullptr)
            node.materials[i].shared->UnrefAndDelete();
    node.materials = nullptr;
    node.materialCount = 0;
}

// ---- Queue ----

struct RenderNodeQueue::Storage
{
    // Job buffers kept for the next queue: as many as one preparation's
    // ranges.
    static constexpr size_t kSpareBuffers = kMaxJobRanges;

    Storage()
        : nodes(kMemRenderer)
    {
    }
    // Both lists own their buffers, and a buffer is in only one of them at a time.
    ~Storage()
    {
        for (RenderNodeBuffer* buffer : jobBuffers)
            delete buffer;
        for (RenderNodeBuffer* buffer : spareBuffers)
            delete buffer;
    }
    // A copied Storage would delete the same buffers a second time.
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Empties the lists for the next queue; the job buffers become spares.
    void Recycle()
    {
        // Clearing the nodes releases none of their references, and resetting the buffers ends the
        // life of the material arrays, so live nodes must have gone through ReleaseRenderNode
        // before.
        nodes.Clear();
        mainBuffer.Reset();
        for (RenderNodeBuffer* buffer : jobBuffers)
        {
            if (spareBuffers.size() < kSpareBuffers)
            {
                buffer->Reset();
                spareBuffers.push_back(buffer);
            }
            else
                delete buffer;
        }
        jobBuffers.clear();
    }
    RenderNodeBuffer* TakeBuffer()
    {
        if (spareBuffers.empty())
            return new RenderNodeBuffer();
        // Spares were reset when they were put aside, so the buffer comes back empty.
        RenderNodeBuffer* buffer = spareBuffers.back();
        spareBuffers.pop_back();
        return buffer;
    }

    dynamic_array<RenderNode> nodes;
    RenderNodeBuffer mainBuffer;
    std::vector<RenderNodeBuffer*> jobBuffers;
    std::vector<RenderNodeBuffer*> spareBuffers;
};

// The member references bind into the pooled storage, so m_Storage has to be initialised before
// them.
RenderNodeQueue::RenderNodeQueue(MemoryLabel)
    : m_Storage(RecycledPool<Storage>::Take())
    , m_Nodes(m_Storage->nodes)
    , m_MainBuffer(m_Storage->mainBuffer)
    , m_JobBuffers(m_Storage->jobBuffers)
{
    m_Storage->Recycle();
    // Room for a full set of spares is reserved up front, so Recycle can put buffers aside without
    // growing the vector.
    if (m_Storage->spareBuffers.capacity() < Storage::kSpareBuffers)
        m_Storage->spareBuffers.reserve(Storage::kSpareBuffers);
}

RenderNodeQueue::~RenderNodeQueue()
{
    // Only the first m_NodeCount slots are live. Slots beyond may hold stale copies of nodes that
    // compaction moved forward, and releasing those would drop the same references twice. The
    // cleanup callback runs first, while the node still has its materials and property block.
    for (uint32_t i = 0; i < m_NodeCount; ++i)
    {
        if (m_Nodes[i].cleanup != nullptr)
            m_Nodes[i].cleanup(*this, i);
        ReleaseRenderNode(m_Nodes[i]);
    }
    m_Storage->Recycle();
    RecycledPool<Storage>::GiveBack(std::move(m_Storage));
}

// The storage can be larger than the node count, since BeginPrepare reserves ahead, so the slot is
// reset and not assumed to be new. Growing may move the array: references obtained from GetNode
// must not be kept across this call.
uint32_t RenderNodeQueue::AddNode()
{
    if (m_Nodes.size() <= m_NodeCount)
        m_Nodes.Resize(m_NodeCount + 1);
    m_Nodes[m_NodeCount] = RenderNode();
    return m_NodeCount++;
}

// Keeps the callback nodes in one run from m_CallbackStart on, ordered by queue, by shifting later
// ones up a slot. The strict comparison keeps equal queues in the order they were added: after 10
// and 20, another 10 lands between them. The returned index is good only until a later insertion
// shifts the node.
uint32_t RenderNodeQueue::AddCallbackNode(int32_t renderQueue, RenderNodeCallback render, void* data)
{
    // A start beyond the count means there is no callback node yet, so the run begins at the slot
    // about to be added.
    if (m_CallbackStart > m_NodeCount)
        m_CallbackStart = m_NodeCount;
    uint32_t index = AddNode();
    while (index > m_CallbackStart && m_Nodes[index - 1].callbackQueue > renderQueue)
    {
        m_Nodes[index] = m_Nodes[index - 1];
        --index;
    }
    RenderNode& node = m_Nodes[index];
    // The slot still holds a copy of the node shifted up from it, or the empty node just added;
    // resetting it leaves each reference with one owner.
    node = RenderNode();
    node.nodeKind = 1;
    node.callbackQueue = renderQueue;
    node.customRender = render;
    node.customData = data;
    return index;
}

// Only grows the storage; m_NodeCount is untouched, so the new slots are not nodes yet.
void RenderNodeQueue::ResizeStorage(uint32_t count)
{
    if (m_Nodes.size() < count)
        m_Nodes.Resize(count);
}

void RenderNodeQueue::SetWorkerCountForSplit(int32_t workers)
{
    s_RenderNodeSplitWorkers = workers;
}

uint32_t RenderNodeJobRangeCount(uint32_t items, int32_t workers)
{
    return static_cast<uint32_t>(ChooseJobRangeCountForWorkers(workers, items, kRenderNodeItemsPerRange));
}

// Fills the gap after each range with nodes taken from the end of the last range that still has
// some, which needs few moves but does not keep the order. Starts 0, 4, 8 with 2, 4, 3 written:
// nodes 10 and 9 move to slots 2 and 3, leaving slots 0 to 8 packed and a total of 9. Ranges must
// be adjacent and ascending, as each one's end is the next one's start. The written counts change
// along the way, but their sum does not.
uint32_t CompactRenderNodeRanges(RenderNode* nodes, RenderNodeJobRange* ranges, uint32_t rangeCount)
{
    if (rangeCount == 0)
        return 0;
    int64_t last = static_cast<int64_t>(rangeCount) - 1;
    for (uint32_t i = 0; i + 1 < rangeCount; ++i)
    {
        const uint32_t end = ranges[i + 1].start;
        uint32_t position = ranges[i].start + ranges[i].written;
        while (position < end)
        {
            while (last > static_cast<int64_t>(i) && ranges[last].written == 0)
                --last;
            // No later range has nodes left, so what follows this position is the free tail and
            // the work is done.
            if (last <= static_cast<int64_t>(i))
                break;
            RenderNodeJobRange& source = ranges[last];
            --source.written;
            nodes[position] = nodes[source.start + source.written];
            ++ranges[i].written;
            ++position;
        }
        if (last <= static_cast<int64_t>(i))
            break;
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < rangeCount; ++i)
        total += ranges[i].written;
    return total;
}

namespace
{
// Fills one range on a worker. A slot counts as used only once its fill succeeds, so skipped,
// dropped and deferred items leave no hole inside the range; the free slots gather at its end for
// the combine step.
void RenderNodePrepareRange(void* data, uint32_t index)
{
    auto* header = static_cast<RenderNodeQueue::PrepareHeader*>(data);
    RenderNodePrepareJob& job = header->jobs[index];
    RenderNodeQueue& queue = *header->queue;
    CameraCullingOutput& output = *header->output;
    int32_t source = 0;
    // Turns a queue slot into an item number: with 10 nodes already in the queue, a range starting
    // at slot 138 begins with item 128.
    const uint32_t first = job.start - header->startCount;
    for (uint32_t g = first; g < first + job.count; ++g)
    {
        // A loop and not a single test, because empty sources share their start with the next one
        // and have to be stepped over.
        while (g >= header->sourceStart[source + 1])
            ++source;
        const int32_t item = static_cast<int32_t>(g - header->sourceStart[source]);
        const SceneNode& sceneNode = output.parameters.sources[source].nodes[header->lists[source][item]];
        BaseRenderer* renderer = sceneNode.renderer;
        // A node waiting for removal may point at a destroyed renderer.
        if (renderer == nullptr || (sceneNode.flags & kSceneNodeRemovalPending) != 0)
            continue;
        RenderNodeFillItem fill;
        fill.renderer = renderer;
        fill.sceneNode = &sceneNode;
        fill.buffer = job.buffer;
        fill.inJob = true;
        fill.lodFade = SceneNodeLODFade(sceneNode, output.parameters);
        fill.nodeIndex = job.start + job.written;
        fill.defaultMaterial = header->defaultMaterial;
        // Fills write into a clean node: the slot may hold a stale copy.
        queue.GetNode(fill.nodeIndex) = RenderNode();
        const int32_t type = renderer->GetRendererType();
        const RenderNodeCallbackEntry& entry = s_RenderNodeCallbacks[type];
        int32_t result;
        // A type with registered functions uses its job fill or waits for the main thread. Without
        // them, the renderer's own fill runs here only if the scene node is flagged for it, and
        // all other nodes are deferred.
        if (entry.mainThreadFill != nullptr)
            result =
                entry.jobFill != nullptr
                    ? entry.jobFill(queue, fill,
                                    RenderNodeQueue::PrepareHeader::FillArgument(*header, index, type, entry.userData))
                    : kRenderNodeDeferItem;
        else if ((sceneNode.flags & kSceneNodeJobFillable) != 0)
            result = renderer->FillRenderNode(queue, fill);
        else
            result = kRenderNodeDeferItem;
        if (result == kRenderNodeDeferItem)
            job.deferred.push_back({source, item});
        else if (result >= 0)
            ++job.written;
    }
}

void RenderNodePrepareCombine(void* data)
{
    auto* header = static_cast<RenderNodeQueue::PrepareHeader*>(data);
    RenderNodeJobRange ranges[kMaxJobRanges];
    for (uint32_t i = 0; i < header->rangeCount; ++i)
        ranges[i] = {header->jobs[i].start, header->jobs[i].written};
    // Range starts are absolute slots, so compaction works from node 0, but its total counts only
    // the new nodes and the earlier ones are added back.
    RenderNode* nodes = &header->queue->GetNode(0);
    header->queue->SetNodeCount(header->startCount + CompactRenderNodeRanges(nodes, ranges, header->rangeCount));
}
} // namespace

// The two arrays here are local, which works because the longer form copies the pointers and
// counts before it returns; the indices themselves stay in the output's visible lists.
RenderNodeQueue::PrepareHeader* RenderNodeQueue::BeginPrepare(CameraCullingOutput& output, uint32_t flags,
                                                              JobSyncPoint dependency)
{
    const int32_t* lists[kRendererSourceCount];
    uint32_t counts[kRendererSourceCount];
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        lists[s] = output.visible[s].data();
        counts[s] = static_cast<uint32_t>(output.visible[s].size());
    }
    return BeginPrepare(output, lists, counts, flags, dependency);
}

// Returns null when there is nothing to prepare, which EndPrepare accepts. Any other header must
// go to EndPrepare exactly once, and until then no nodes may be added to the queue, since the jobs
// are writing to its reserved slots.
RenderNodeQueue::PrepareHeader* RenderNodeQueue::BeginPrepare(CameraCullingOutput& output, const int32_t* const* lists,
                                                              const uint32_t* counts, uint32_t flags,
                                                              JobSyncPoint dependency)
{
    uint32_t total = 0;
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
        total += counts[s];
    if (total == 0)
        return nullptr;
    // Headers come from a pool too; each field is set here or below.
    PrepareHeader* header = RecycledPool<PrepareHeader>::Take().release();
    header->Reset();
    header->queue = this;
    header->output = &output;
    header->flags = flags;
    header->total = total;
    header->startCount = m_NodeCount;
    header->defaultMaterial = Material::GetDefaultMaterial();
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        header->lists[s] = lists[s];
        header->sourceStart[s + 1] = header->sourceStart[s] + counts[s];
    }
    // The full worst case is reserved before the jobs start, because growing later would move the
    // nodes they write to.
    ResizeStorage(m_NodeCount + total);

    const int32_t workers = s_RenderNodeSplitWorkers >= 0 ? s_RenderNodeSplitWorkers : GetJobWorkerCount();
    JobRange split[kMaxJobRanges];
    header->rangeCount = static_cast<uint32_t>(SplitIntoRanges(split, total, RenderNodeJobRangeCount(total, workers)));
    for (uint32_t i = 0; i < header->rangeCount; ++i)
    {
        RenderNodePrepareJob& job = header->jobs[i];
        job.start = m_NodeCount + static_cast<uint32_t>(split[i].startIndex);
        job.count = static_cast<uint32_t>(split[i].itemCount);
        // A buffer per range lets the fills allocate without sharing. The queue keeps it in
        // m_JobBuffers because the finished nodes still point into it after the jobs end.
        job.buffer = m_Storage->TakeBuffer();
        m_JobBuffers.push_back(job.buffer);
    }
    for (int32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const RenderNodeCallbackEntry& entry = s_RenderNodeCallbacks[type];
        if (entry.createData == nullptr)
            continue;
        header->usesContext[type] = true;
        header->destroyData[type] = entry.destroyData;
        // All contexts are made on the calling thread before any job starts, one for each range
        // and one for the deferred fills in EndPrepare.
        for (uint32_t i = 0; i < header->rangeCount; ++i)
            header->contexts[i][type] = entry.createData(entry.userData);
        header->contexts[PrepareHeader::kMainThreadContexts][type] = entry.createData(entry.userData);
    }
    // Submitted last, since the jobs may read the header from this moment on.
    SubmitParallelJobAfter(header->sync, &RenderNodePrepareRange, header, header->rangeCount, dependency,
                           &RenderNodePrepareCombine, 0);
    return header;
}

// Finishes what BeginPrepare started and gives the header back, so the pointer must not be used
// again. Returns whether the node count changed.
bool RenderNodeQueue::EndPrepare(PrepareHeader* header)
{
    if (header == nullptr)
        return false;
    // The wait covers the combine step too, which sets the node count; only then can AddNode
    // append the deferred nodes behind the packed ones.
    WaitJobSyncPoint(header->sync);
    CameraCullingOutput& output = *header->output;
    for (uint32_t j = 0; j < header->rangeCount; ++j)
    {
        for (const RenderNodeDeferredItem& deferred : header->jobs[j].deferred)
        {
            const SceneNode& sceneNode =
                output.parameters.sources[deferred.source].nodes[header->lists[deferred.source][deferred.item]];
            BaseRenderer* renderer = sceneNode.renderer;
            RenderNodeFillItem fill;
            fill.renderer = renderer;
            fill.sceneNode = &sceneNode;
            fill.buffer = &m_MainBuffer;
            fill.inJob = false;
            fill.lodFade = SceneNodeLODFade(sceneNode, output.parameters);
            fill.nodeIndex = AddNode();
            fill.defaultMaterial = header->defaultMaterial;
            const int32_t type = renderer->GetRendererType();
            const RenderNodeCallbackEntry& entry = s_RenderNodeCallbacks[type];
            const int32_t result =
                entry.mainThreadFill != nullptr
                    ? entry.mainThreadFill(*this, fill,
                                           PrepareHeader::FillArgument(*header, PrepareHeader::kMainThreadContexts,
                                                                       type, entry.userData))
                    : renderer->FillRenderNode(*this, fill);
            // Takes back the slot just added. AddNode will reset it without releasing anything, so
            // a fill that refuses must leave no references in the node.
            if (result < 0)
                --m_NodeCount;
        }
    }
    // Bit 0 of the flags asks for the projectors' nodes, which go in after the deferred ones.
    if ((header->flags & 1) != 0)
    {
        if (CameraRegistry* registry = GetCameraRegistry())
            registry->AddProjectorRenderNodes(*this);
    }
    // The contexts can go only now that both the job fills and the deferred fills are done with
    // them.
    for (int32_t type = 0; type < kRendererTypeCount; ++type)
    {
        if (header->destroyData[type] == nullptr)
            continue;
        for (auto& slot : header->contexts)
            if (slot[type] != nullptr)
                header->destroyData[type](slot[type]);
    }
    // Taken before the header returns to the pool, where another preparation may reset it.
    const bool changed = m_NodeCount != header->startCount;
    RecycledPool<PrepareHeader>::GiveBack(std::unique_ptr<PrepareHeader>(header));
    return changed;
}

void PrepareRenderNodeQueue(CameraCullingOutput& output, uint32_t flags, RenderNodeQueue& queue)
{
    // Runs both halves at once, so the caller blocks until the queue is complete; with nothing
    // visible the null header passes straight through.
    queue.EndPrepare(queue.BeginPrepare(output, flags, JobSyncPoint()));
}
