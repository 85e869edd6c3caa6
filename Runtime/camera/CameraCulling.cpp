/*
 * Carries a camera's culling results from visible node indices to the callbacks and messages that
 * visible renderers trigger. An output borrows recycled lists. Plane culling fills index lists,
 * and range jobs then scan those lists for renderers with listeners or per-type callbacks. One
 * combine step turns the finds into renderer lists that the calling side can use after waiting on
 * the callback sync point. Messages go out through the index lists, and renderers removed
 * meanwhile can then be dropped from all the lists. Lights are gathered and scheduled on their own
 * sync point.
 */
#include "Runtime/camera/CameraCulling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraMessages.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/core/Containers/RecycledPool.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Utilities/InstalledFunctionReport.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"

namespace
{
struct VisibleRendererCallbackEntry
{
    VisibleRendererCallback callback;
    void* userData;
};

// Indexed by renderer type. Types outside 0 to 9 have no list, and the functions that take a type
// ignore them.
std::vector<VisibleRendererCallbackEntry> s_VisibleRendererCallbacks[10];
class NullRendererGameObjectService final : public IRendererGameObjectService
{
public:
    // The null result makes DispatchWillRenderObject pass over the renderer, so culling still
    // completes without the service.
    GameObject* GetRendererGameObject(BaseRenderer&) override
    {
        LogServiceSkippedOnce("CameraCulling: no RendererGameObject, OnWillRenderObject not sent");
        return nullptr;
    }
};
NullRendererGameObjectService s_NullRendererGameObject;
OwnerServiceSlot<IRendererGameObjectService> s_RendererGameObjectSlot("RendererGameObject", s_NullRendererGameObject);
EngineVisibleListRunner s_EngineVisibleListRunner = nullptr;
const InstalledFunctionReport s_EngineVisibleListRunnerReport("EngineVisibleListRunner",
                                                              [] { return s_EngineVisibleListRunner != nullptr; });

// Indexes the engine callbacks without a range check, so callers test for 0 to 9 first.
bool EngineVisibleListUsed(int32_t rendererType)
{
    return s_EngineVisibleListRunner != nullptr && GetEngineCallbacks().RenderersVisible[rendererType].GetCount() != 0;
}

constexpr uint32_t kVisibleCallbackItemsPerRange = 500;

// A slice of one source's visible list. The collected values are positions in that list, not node
// indices, and each range has its own vector so that parallel jobs never append to a shared one.
struct VisibleCallbackRange
{
    int32_t source = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    std::vector<int32_t> collected;
};

// Made each cull and deleted by its combine on a worker: the blocks are kept.
struct VisibleCallbackJobData
{
    static void* operator new(size_t size) { return RecycledBlocks<VisibleCallbackJobData>::Take(size); }
    static void operator delete(void* block, size_t size)
    {
        RecycledBlocks<VisibleCallbackJobData>::GiveBack(block, size);
    }

    // Borrowed: the output has to outlive the job, which its destructor ensures by waiting on
    // callbackSync.
    CameraCullingOutput* output = nullptr;
    bool typeHasCallbacks[10] = {};
    // At most kMaxJobRanges per source: a fixed table, so that a cull that
    // finds renderers costs no more allocations than one that finds none.
    VisibleCallbackRange ranges[kRendererSourceCount * kMaxJobRanges];
    uint32_t rangeCount = 0;
};

// Only reads the output and writes to its own range. With start 500 and count 500 it visits
// positions 500 to 999.
void VisibleCallbackRangeJob(void* data, uint32_t index)
{
    auto* job = static_cast<VisibleCallbackJobData*>(data);
    VisibleCallbackRange& range = job->ranges[index];
    const CameraCullingOutput& output = *job->output;
    for (uint32_t i = range.start; i < range.start + range.count; ++i)
    {
        const SceneNode& node = output.GetVisibleNode(range.source, static_cast<int32_t>(i));
        if (node.renderer == nullptr)
            continue;
        const int32_t type = node.renderer->GetRendererType();
        const bool typed = type >= 0 && type < 10 && job->typeHasCallbacks[type];
        // A renderer that qualifies both ways is collected once; the combine tests both conditions
        // again to pick its lists.
        if ((node.flags & kSceneNodeWillRenderListeners) != 0 || typed)
            range.collected.push_back(static_cast<int32_t>(i));
    }
}

// The only step that appends to the output's lists, after every range job.
void VisibleCallbackCombine(void* data)
{
    // Walks the ranges in the order they were scheduled, so the resulting lists are ordered by
    // source and then by visible position, whichever worker finished first.
    auto* job = static_cast<VisibleCallbackJobData*>(data);
    CameraCullingOutput& output = *job->output;
    for (uint32_t r = 0; r < job->rangeCount; ++r)
    {
        const VisibleCallbackRange& range = job->ranges[r];
        for (int32_t i : range.collected)
        {
            const SceneNode& node = output.GetVisibleNode(range.source, i);
            if ((node.flags & kSceneNodeWillRenderListeners) != 0)
                output.willRender.PushBack(node.renderer);
            const int32_t type = node.renderer->GetRendererType();
            if (type >= 0 && type < 10 && job->typeHasCallbacks[type])
                output.visibleByType[type].PushBack(node.renderer);
        }
    }
    // Nothing reads the job after the combine, so it is freed here.
    delete job;
}

// Compares the centre's plane distance with the box's reach along the normal. For normal (1, 0,
// 0), d 0 and centre x -3, an extent of 2 gives -3 + 2 = -1, which is outside; an extent of 3
// gives 0, which is kept. The normal need not have unit length, since both terms scale alike.
bool AABBOutsidePlane(const AABB& box, const Plane& plane)
{
    const float distance =
        plane.normal.x * box.m_Center.x + plane.normal.y * box.m_Center.y + plane.normal.z * box.m_Center.z + plane.d;
    const float radius = std::fabs(plane.normal.x) * box.m_Extent.x + std::fabs(plane.normal.y) * box.m_Extent.y +
                         std::fabs(plane.normal.z) * box.m_Extent.z;
    return distance + radius < 0.0f;
}
} // namespace

// Kept from cull to cull (so not under the temporary job label, whose blocks
// must go within frames).
struct CameraCullingLists
{
    CameraCullingLists()
        : willRender(kMemCulling)
    {
        // Array members cannot be given a label in the initialiser list, so they get it here,
        // before anything is pushed.
        for (dynamic_array<int32_t>& list : visible)
            list.SetLabel(kMemCulling);
        for (dynamic_array<BaseRenderer*>& list : visibleByType)
            list.SetLabel(kMemCulling);
    }
    void Clear()
    {
        for (dynamic_array<int32_t>& list : visible)
            list.Clear();
        willRender.Clear();
        for (dynamic_array<BaseRenderer*>& list : visibleByType)
            list.Clear();
        for (int32_t copy = 0; copy < 2; ++copy)
        {
            intermediateNodes[copy].clear();
            intermediateBounds[copy].clear();
        }
    }

    // Per source, indices into that source's node array.
    dynamic_array<int32_t> visible[kRendererSourceCount];
    dynamic_array<BaseRenderer*> willRender;
    dynamic_array<BaseRenderer*> visibleByType[10];
    // Slot 0 belongs to kSourceGlobalIntermediate and slot 1 to the source after it.
    std::vector<SceneNode> intermediateNodes[2];
    std::vector<AABB> intermediateBounds[2];
};

CameraCullingOutput::CameraCullingOutput()
    : m_Lists(RecycledPool<CameraCullingLists>::Take())
    , visible(m_Lists->visible)
    , willRender(m_Lists->willRender)
    , visibleByType(m_Lists->visibleByType)
{
    // The destructor returns the lists unemptied, so a recycled set can still hold an earlier
    // cull's results.
    m_Lists->Clear();
}

// The order matters. Jobs may still be using the lists, so they finish first; the scene reads the
// visible lights, so it is released before them; the lists go back last, once nothing here refers
// to them.
CameraCullingOutput::~CameraCullingOutput()
{
    WaitForJobs();
    if (m_Scene != nullptr)
        m_Scene->UnrefAndDelete();
    if (visibleLights != nullptr || shadowCulling != nullptr)
        LightCullingServiceSlot().Get().ReleaseCullingOutput(*this);
    RecycledPool<CameraCullingLists>::GiveBack(std::move(m_Lists));
}

void CameraCullingOutput::WaitForJobs()
{
    WaitJobSyncPoint(cullingSync);
    WaitJobSyncPoint(callbackSync);
    WaitJobSyncPoint(lightSync);
}

uint32_t CameraCullingOutput::GetVisibleCount() const
{
    uint32_t total = 0;
    for (const dynamic_array<int32_t>& list : visible)
        total += static_cast<uint32_t>(list.size());
    return total;
}

// Two lookups: the item selects a node index, and the index selects the node. If visible[s] is {4,
// 9}, item 1 returns nodes[9]. Neither index is checked.
const SceneNode& CameraCullingOutput::GetVisibleNode(int32_t source, int32_t item) const
{
    return parameters.sources[source].nodes[visible[source][static_cast<size_t>(item)]];
}

BaseRenderer* CameraCullingOutput::GetVisibleRenderer(int32_t source, int32_t item) const
{
    return GetVisibleNode(source, item).renderer;
}

// Copies the nodes and bounds and points the source at the copies, so later growth of the renderer
// container cannot move what the visible indices refer to. Other sources are left untouched. A
// second snapshot of the same source replaces the first and may invalidate pointers to it.
void CameraCullingOutput::SnapshotIntermediateRenderers(int32_t source, const IntermediateRenderers& renderers)
{
    const int32_t copy = source - kSourceGlobalIntermediate;
    if (copy < 0 || copy > 1)
        return;
    const size_t count = renderers.GetCount();
    std::vector<SceneNode>& nodes = m_Lists->intermediateNodes[copy];
    std::vector<AABB>& bounds = m_Lists->intermediateBounds[copy];
    nodes.assign(renderers.GetNodes(), renderers.GetNodes() + count);
    bounds.assign(renderers.GetBounds(), renderers.GetBounds() + count);
    parameters.sources[source] = {nodes.data(), bounds.data(), static_cast<int32_t>(count)};
}

// Built on the first call and shared afterwards; the output keeps a reference until its
// destructor.
SharedRendererScene& CameraCullingOutput::GetSharedScene()
{
    // The scene's lit nodes read the visible lights.
    WaitJobSyncPoint(lightSync);
    if (m_Scene == nullptr)
        m_Scene = new SharedRendererScene(*this);
    return *m_Scene;
}

// Appends indices into the whole source, not relative to first, and does not clear the list. The
// range is clipped to the source: first 8 and count 8 with 10 nodes tests only 8 and 9.
void CullNodeRangeByPlanes(const SceneCullingParameters& parameters, const SceneNodeList& source, int32_t first,
                           int32_t count, dynamic_array<int32_t>& visible)
{
    for (int32_t i = first; i < first + count && i < source.count; ++i)
    {
        const SceneNode& node = source.nodes[i];
        // Masking with 31 keeps the shift within the 32 mask bits; layer 5 tests bit 0x20.
        if ((parameters.layerMask & (1u << (node.layer & 31))) == 0)
            continue;
        bool outside = false;
        // Nodes with this flag skip the plane tests but still have to pass the layer mask.
        const bool testBox = (node.flags & kSceneNodeSkipBoundsCulling) == 0;
        // One plane with the whole box behind it is enough to reject the node. A box near a corner
        // can lie outside the volume yet behind no single plane, and it is then kept.
        for (int32_t p = 0; testBox && p < parameters.planeCount && !outside; ++p)
            outside = AABBOutsidePlane(source.bounds[i], parameters.planes[p]);
        if (!outside)
            visible.PushBack(i);
    }
}

uint32_t VisibleCallbackRangeCount(uint32_t items, int32_t workers)
{
    return static_cast<uint32_t>(ChooseJobRangeCountForWorkers(workers, items, kVisibleCallbackItemsPerRange));
}

namespace
{
class NullCameraCullingGroupsService final : public ICameraCullingGroupsService
{
public:
    void CullCullingGroups(const SceneCullingParameters&) override
    {
        LogServiceSkippedOnce("CameraCulling: no CameraCullingGroups, culling groups not run");
    }
};
NullCameraCullingGroupsService s_NullCameraCullingGroups;
OwnerServiceSlot<ICameraCullingGroupsService> s_CameraCullingGroupsSlot("CameraCullingGroups",
                                                                        s_NullCameraCullingGroups);
} // namespace

OwnerServiceSlot<ICameraCullingGroupsService>& CameraCullingGroupsServiceSlot()
{
    return s_CameraCullingGroupsSlot;
}

void ScheduleLightCulling(Camera& camera, CameraCullingOutput& output)
{
    ILightCullingService& lights = LightCullingServiceSlot().Get();
    const int32_t count = lights.GatherLights(camera, output);
    auto& callbacks = GetEngineCallbacks().LightCulling;
    // With no lights gathered, a registered callback still forces the full path; only when both
    // are absent is the visible light data cleared and no job scheduled.
    if (count == 0 && callbacks.GetCount() == 0)
    {
        lights.ClearVisibleLights(output);
        return;
    }
    lights.RunExtraLightCallbacks(camera, output);
    lights.ScheduleLightCulling(camera, output);
}

// Blocks until scene culling is done, then returns with the scan still running. Callers wait on
// callbackSync before reading willRender or visibleByType.
void ScheduleVisibleRendererCallbacks(CameraCullingOutput& output)
{
    auto* job = new VisibleCallbackJobData();
    job->output = &output;
    // Taken once on the calling thread, so workers do not read the callback registry while it may
    // change.
    for (int32_t type = 0; type < 10; ++type)
        job->typeHasCallbacks[type] = HasVisibleRendererCallbacks(type);
    // The lists are read after the scene culling; their sizes fix the ranges.
    WaitJobSyncPoint(output.cullingSync);
    const int32_t workers = GetJobWorkerCount();
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        const uint32_t items = static_cast<uint32_t>(output.visible[s].size());
        if (items == 0)
            continue;
        JobRange split[kMaxJobRanges];
        const uint64_t count = SplitIntoRanges(split, items, VisibleCallbackRangeCount(items, workers));
        for (uint64_t r = 0; r < count; ++r)
        {
            // Cannot run past the table: each source adds at most kMaxJobRanges entries.
            VisibleCallbackRange& range = job->ranges[job->rangeCount++];
            range.source = s;
            range.start = static_cast<uint32_t>(split[r].startIndex);
            range.count = static_cast<uint32_t>(split[r].itemCount);
        }
    }
    // Without ranges nothing is submitted, so the combine that normally frees the job would not
    // run.
    if (job->rangeCount == 0)
    {
        delete job;
        return;
    }
    // From here the combine owns the job and may already have deleted it, so it must not be
    // touched after this call.
    SubmitParallelJob(output.callbackSync, &VisibleCallbackRangeJob, job, job->rangeCount, &VisibleCallbackCombine, 0);
}

void DispatchWillRenderObject(const CameraCullingOutput& output)
{
    GetCullingScene().SetIterating(true);
    // The nodes stay in place while the scene iterates; a listener that
    // removes another renderer only marks that renderer's node.
    IRendererGameObjectService& gameObjects = s_RendererGameObjectSlot.Get();
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        for (size_t i = 0; i < output.visible[s].size(); ++i)
        {
            const SceneNode& node = output.GetVisibleNode(s, static_cast<int32_t>(i));
            // The flags are read just before each dispatch, so a renderer removed by an earlier
            // listener gets no message.
            if ((node.flags & kSceneNodeWillRenderListeners) == 0 || (node.flags & kSceneNodeRemovalPending) != 0 ||
                node.renderer == nullptr)
                continue;
            GameObject* gameObject = gameObjects.GetRendererGameObject(*node.renderer);
            if (gameObject == nullptr)
                continue;
            MessageData data;
            gameObject->DispatchMessage(kOnWillRenderObject, data);
        }
    }
    GetCullingScene().SetIterating(false);
}

// Compacts each list in place and keeps its order: {3, 7, 9} with node 7 pending becomes {3, 9}.
// Nothing here waits for jobs, so the combine must have finished first.
void DropRemovedVisibleNodes(CameraCullingOutput& output)
{
    std::vector<const BaseRenderer*> removed;
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        dynamic_array<int32_t>& list = output.visible[s];
        const SceneNode* nodes = output.parameters.sources[s].nodes;
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            const SceneNode& node = nodes[list[i]];
            if ((node.flags & kSceneNodeRemovalPending) != 0)
                removed.push_back(node.renderer);
            else
                list[kept++] = list[i];
        }
        if (kept != list.size())
            list.Resize(kept);
    }
    if (removed.empty())
        return;
    // These lists hold renderers rather than node indices, so removed entries are found by
    // pointer. The pointers are only compared, not dereferenced.
    const auto drop = [&removed](dynamic_array<BaseRenderer*>& list)
    {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (std::find(removed.begin(), removed.end(), list[i]) == removed.end())
                list[kept++] = list[i];
        if (kept != list.size())
            list.Resize(kept);
    };
    drop(output.willRender);
    for (dynamic_array<BaseRenderer*>& list : output.visibleByType)
        drop(list);
}

// Entries run in registration order. Registering the same pair twice makes it run twice.
void RegisterVisibleRendererCallback(int32_t rendererType, VisibleRendererCallback callback, void* userData)
{
    if (rendererType >= 0 && rendererType < 10)
        s_VisibleRendererCallbacks[rendererType].push_back({callback, userData});
}

// Leaves the engine's visible list runner installed, so a type can still report callbacks
// afterwards.
void ClearVisibleRendererCallbacks()
{
    for (std::vector<VisibleRendererCallbackEntry>& list : s_VisibleRendererCallbacks)
        list.clear();
}

bool HasVisibleRendererCallbacks(int32_t rendererType)
{
    return rendererType >= 0 && rendererType < 10 &&
           (!s_VisibleRendererCallbacks[rendererType].empty() || EngineVisibleListUsed(rendererType));
}

void RunVisibleRendererCallbacks(int32_t rendererType, BaseRenderer* const* renderers, size_t count, Camera& camera)
{
    if (rendererType < 0 || rendererType >= 10 || count == 0)
        return;
    // A copy, so every callback gets the same matrix even if one of them changes the camera.
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    // A callback must not register or clear callbacks for this type, because changing the vector
    // would invalidate the loop.
    for (const VisibleRendererCallbackEntry& entry : s_VisibleRendererCallbacks[rendererType])
        entry.callback(renderers, count, camera, worldToCamera, entry.userData);
    if (EngineVisibleListUsed(rendererType))
        s_EngineVisibleListRunner(rendererType, renderers, count, camera, worldToCamera);
}

void SetEngineVisibleListRunner(EngineVisibleListRunner runner)
{
    // Null uninstalls the runner; EngineVisibleListUsed then returns false for each type.
    s_EngineVisibleListRunner = runner;
}
EngineVisibleListRunner GetEngineVisibleListRunner()
{
    return s_EngineVisibleListRunner;
}

OwnerServiceSlot<IRendererGameObjectService>& RendererGameObjectServiceSlot()
{
    return s_RendererGameObjectSlot;
}

void NotifyVisibleToCurrentCamera(BaseRenderer& renderer)
{
    CameraRegistry* registry = GetCameraRegistry();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    // The callbacks expect an array of renderers, so the single one is passed as an array of
    // length 1.
    BaseRenderer* self = &renderer;
    RunVisibleRendererCallbacks(renderer.GetRendererType(), &self, 1, *camera);
}
