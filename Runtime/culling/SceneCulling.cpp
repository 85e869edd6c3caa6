/*
 * Turns the node sources of a cull into lists of visible indices. ScheduleSceneCulling sizes one
 * list per non-empty source and submits the ranges of all sources as one batch; each range job
 * filters its indices by layer and LOD, planes, layer distance and the optional callback, and the
 * combine job then closes the gaps. Range jobs need no lock because each writes only its own
 * segment of a list. The job data holds the parameters and lists by address, so both must stay
 * alive and unmoved until the batch is done.
 */
#include "Runtime/culling/SceneCulling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "Runtime/core/Assert.h"
#include "Runtime/core/Containers/RecycledPool.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/ShadowCullingData.h"

namespace
{
// Tests the box corner farthest along the normal, so a box fails only when it lies wholly behind
// the plane. With normal (1, 0, 0), d 0 and centre x -2, an extent of 3 gives 1 and passes, while
// an extent of 1 gives -1 and fails.
inline bool SceneCullBoxPassesPlane(const AABB& box, const Plane& plane)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    const Vector3f& n = plane.normal;
    return plane.d + n.x * c.x + n.y * c.y + n.z * c.z + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y +
               std::fabs(n.z) * e.z >=
           0.0f;
}

inline uint32_t SceneNodeShadowMode(const SceneNode& node)
{
    return (node.flags & kSceneNodeShadowCastingMask) >> kSceneNodeShadowCastingShift;
}

inline float SceneCullSquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return x * x + y * y + z * z;
}

// One range of one source; the job data lists every range of every source so
// that the whole cull is one batch behind the output's sync point.
struct SceneCullingRange
{
    int32_t source;
    int32_t start;
    int32_t count;
    int32_t survivors;
};

// Made each cull and deleted by its combine on a worker: the blocks are kept.
struct SceneCullingJobData
{
    static void* operator new(size_t size) { return RecycledBlocks<SceneCullingJobData>::Take(size); }
    static void operator delete(void* block, size_t size)
    {
        RecycledBlocks<SceneCullingJobData>::GiveBack(block, size);
    }

    const SceneCullingParameters* parameters = nullptr;
    dynamic_array<int32_t>* visible = nullptr;
    // Room for the largest split of every source, which lets the scheduler append without checking
    // for space.
    SceneCullingRange ranges[kRendererSourceCount * kMaxJobRanges];
    uint32_t rangeCount = 0;
};

void SceneCullingRangeJob(void* data, uint32_t index)
{
    auto* job = static_cast<SceneCullingJobData*>(data);
    SceneCullingRange& range = job->ranges[index];
    const SceneCullingParameters& parameters = *job->parameters;
    const SceneNodeList& source = parameters.sources[range.source];
    // The segment starts at the range's own first index and the filters below only shrink it in
    // place, so it cannot run into the next range's segment.
    int32_t* out = job->visible[range.source].data() + range.start;
    int32_t count = 0;
    CullNodeRangeByLayerAndLOD(parameters, source.nodes, range.start, range.start + range.count, out, count);
    CullNodesByPlanes(parameters, source.nodes, source.bounds, out, count);
    CullNodesByLayerCullDistance(parameters, source.nodes, source.bounds, out, count);
    if (parameters.cullingCallback != nullptr)
        parameters.cullingCallback(out, count, parameters.cullingCallbackData);
    // The callback may write anything to count; the clamp keeps the combine from copying entries
    // of a neighbouring segment.
    range.survivors = std::clamp(count, 0, range.count);
}

void SceneCullingCombineJob(void* data)
{
    auto* job = static_cast<SceneCullingJobData*>(data);
    int32_t written[kRendererSourceCount] = {};
    // Packs the survivors towards the front, relying on each source's ranges being listed in
    // ascending order: the write position then never passes the read position and a forward copy
    // is enough. With ranges starting at 0 and 100 that keep 30 and 20 nodes, the second moves to
    // 30..49 and the list is cut to 50.
    for (uint32_t i = 0; i < job->rangeCount; ++i)
    {
        const SceneCullingRange& range = job->ranges[i];
        int32_t* list = job->visible[range.source].data();
        if (written[range.source] != range.start)
            for (int32_t k = 0; k < range.survivors; ++k)
                list[written[range.source] + k] = list[range.start + k];
        written[range.source] += range.survivors;
    }
    // Lists of empty sources are resized neither here nor when scheduling, so they keep their
    // former contents.
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
        if (job->parameters->sources[s].count > 0)
            job->visible[s].Resize(static_cast<size_t>(written[s]));
    delete job;
}
} // namespace

void SceneCullingParameters::SetPlanes(const Plane* cullPlanes, int32_t count, uint32_t mask,
                                       const Vector3f& lodPosition, uint32_t flags)
{
    if (!VELTO_ASSERT(count >= 0 && count <= 6 && (count == 0 || cullPlanes != nullptr),
                      "SceneCullingParameters::SetPlanes(): %d planes (at most 6)", count))
        return;
    for (int32_t i = 0; i < count; ++i)
        planes[i] = cullPlanes[i];
    // Entries of planes past the count keep their old values; the plane test stops at planeCount.
    planeCount = count;
    layerMask = mask;
    position = lodPosition;
    orthographic = (flags & kCullPlanesOrthographic) != 0;
    useOcclusion = (flags & kCullPlanesUseOcclusion) != 0;
    // Type 0 makes IsWithinLayerCullDistance accept every node before it reads planes[5], which a
    // call with fewer than six planes does not set.
    cullingType = 0;
    std::fill(std::begin(layerFarDistances), std::end(layerFarDistances), 0.0f);
}

bool IsNodeVisibleByLayerAndLOD(const SceneNode& node, const SceneCullingParameters& parameters)
{
    // Masking the layer keeps the shift within 32 bits.
    if ((parameters.layerMask & (1u << (node.layer & 31))) == 0 || node.renderer == nullptr ||
        (node.flags & kSceneNodeRemovalPending) != 0)
        return false;
    if (node.lodGroup == 0)
        return true;
    const int32_t set = node.lodDataSet & 1;
    const uint8_t* masks = parameters.lodMasks[set];
    // A grouped node whose set has no mask table, or whose index is past its end, is hidden rather
    // than drawn at every level.
    if (masks == nullptr || node.lodGroup >= parameters.lodMaskCounts[set])
        return false;
    return (masks[node.lodGroup] & node.lodMask) != 0;
}

// One active level gives the negated fade, or 0 if that would be positive. Two active levels are a
// cross-fade, except for a renderer that belongs to both, which gets 0.
float ComputeLODFade(uint32_t rendererMask, uint32_t activeMask, float fade)
{
    const int bits = std::popcount(activeMask);
    if (bits == 1)
        return std::min(-fade, 0.0f);
    if ((rendererMask & activeMask) == activeMask || bits != 2)
        return 0.0f;
    const uint32_t highest = std::bit_floor(activeMask);
    const uint32_t finer = highest >> 1;
    // Clamping keeps the result off 0, 0.5 and 1, and the two sides add up to 1. For active mask
    // 0b110 and fade 0.5, y is 0.499: a renderer in 0b010 gets 0.499 and one in 0b100 gets 0.501.
    const float y = fade <= 0.5f ? std::clamp(fade, 0.001f, 0.499f) : std::clamp(fade, 0.501f, 0.999f);
    return (rendererMask & finer) != 0 ? y : 1.0f - y;
}

float SceneNodeLODFade(const SceneNode& node, const SceneCullingParameters& parameters)
{
    if (node.lodGroup == 0)
        return 0.0f;
    const int32_t set = node.lodDataSet & 1;
    const uint8_t* masks = parameters.lodMasks[set];
    const float* fades = parameters.lodFades[set];
    // The fade table has no count of its own; the mask count bounds both arrays.
    if (masks == nullptr || fades == nullptr || node.lodGroup < 0 || node.lodGroup >= parameters.lodMaskCounts[set])
        return 0.0f;
    return ComputeLODFade(node.lodMask, masks[node.lodGroup], fades[node.lodGroup]);
}

// Appends at outCount, so the caller sets it first. Shadows-only nodes (mode 3) are dropped here
// and not in IsNodeVisibleByLayerAndLOD, whose other callers still accept them.
void CullNodeRangeByLayerAndLOD(const SceneCullingParameters& parameters, const SceneNode* nodes, int32_t first,
                                int32_t end, int32_t* out, int32_t& outCount)
{
    for (int32_t i = first; i < end; ++i)
        if (IsNodeVisibleByLayerAndLOD(nodes[i], parameters) && SceneNodeShadowMode(nodes[i]) != 3)
            out[outCount++] = i;
}

// Compacts the list in place and keeps its order; kept never overtakes i, so no unread entry is
// overwritten. With no planes every node stays.
void CullNodesByPlanes(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                       int32_t* list, int32_t& count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const AABB& box = bounds[list[i]];
        bool inside = true;
        const bool testBox = (nodes[list[i]].flags & kSceneNodeSkipBoundsCulling) == 0;
        for (int32_t p = 0; testBox && p < parameters.planeCount && inside; ++p)
            inside = SceneCullBoxPassesPlane(box, parameters.planes[p]);
        if (inside)
            list[kept++] = list[i];
    }
    count = kept;
}

// Each sphere is four floats, centre then radius, and the plane normals must have unit length for
// the radius to compare with the distance. A sphere of radius 2 whose centre is 1.5 behind a plane
// still counts as inside. Without clearWhenOutside a bit set earlier survives, so repeated calls
// gather the union of several plane sets.
void CullSpheresByPlanes(const Plane* planes, int32_t planeCount, const float* spheres, int32_t first, int32_t end,
                         uint8_t* states, uint8_t bit, bool clearWhenOutside)
{
    for (int32_t i = first; i < end; ++i)
    {
        const float* sphere = spheres + 4 * i;
        const Vector3f centre(sphere[0], sphere[1], sphere[2]);
        bool inside = true;
        for (int32_t p = 0; p < planeCount && inside; ++p)
            inside = planes[p].GetDistanceToPoint(centre) >= -sphere[3];
        if (inside)
            states[i] = static_cast<uint8_t>(states[i] | bit);
        else if (clearWhenOutside)
            states[i] = static_cast<uint8_t>(states[i] & ~bit);
    }
}

bool IsWithinLayerCullDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    if ((node.flags & kSceneNodeSkipBoundsCulling) != 0)
        return true;
    const float distance = parameters.layerFarDistances[node.layer & 31];
    // Spherical distance looks at the box centre alone, so a large box is dropped once its centre
    // is out of reach, even if part of it is nearer.
    if (parameters.cullingType == 2)
        return distance == 0.0f ||
               SceneCullSquaredDistance(bounds.m_Center, parameters.position) <= distance * distance;
    if (parameters.cullingType == 1)
    {
        // A zero distance means no limit for the layer.
        if (distance == 0.0f)
            return true;
        // The layer's value serves directly as the plane offset, with plane 5 lending only its
        // normal. For normal (0, 0, -1), value 50 and extent 5, a centre at z 53 gives 2 and
        // passes; z 56 gives -1 and fails.
        return SceneCullBoxPassesPlane(bounds, Plane(parameters.planes[5].normal, distance));
    }
    return true;
}

void CullNodesByLayerCullDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                                  int32_t* list, int32_t& count)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (IsWithinLayerCullDistance(nodes[list[i]], bounds[list[i]], parameters))
            list[kept++] = list[i];
    count = kept;
}

// Tests no planes and lets shadows-only nodes through.
bool IsNodeVisibleWithDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    return IsNodeVisibleByLayerAndLOD(node, parameters) && IsWithinLayerCullDistance(node, bounds, parameters);
}

// An empty list leaves the minimum at +infinity and the maximum at -infinity, an inverted box that
// callers must expect. fmin and fmax ignore a NaN operand, so one bad box does not spoil the
// result.
void ComputeNodeListBounds(const AABB* bounds, const int32_t* list, int32_t count, Vector3f& outMin, Vector3f& outMax)
{
    const float inf = std::numeric_limits<float>::infinity();
    outMin = Vector3f(inf, inf, inf);
    outMax = Vector3f(-inf, -inf, -inf);
    for (int32_t i = 0; i < count; ++i)
    {
        const AABB& box = bounds[list[i]];
        outMin.x = std::fmin(outMin.x, box.m_Center.x - box.m_Extent.x);
        outMin.y = std::fmin(outMin.y, box.m_Center.y - box.m_Extent.y);
        outMin.z = std::fmin(outMin.z, box.m_Center.z - box.m_Extent.z);
        outMax.x = std::fmax(outMax.x, box.m_Center.x + box.m_Extent.x);
        outMax.y = std::fmax(outMax.y, box.m_Center.y + box.m_Extent.y);
        outMax.z = std::fmax(outMax.z, box.m_Center.z + box.m_Extent.z);
    }
}

// Shadow mode 0 is rejected while shadows-only nodes qualify, the reverse of the visible lists.
// LOD masks and the full set of culling planes are not consulted here.
bool IsShadowCasterCandidate(const ShadowCullingData& data, bool excludeLightmapped, uint32_t layerMask,
                             const SceneNode& node, const AABB& bounds)
{
    if (SceneNodeShadowMode(node) == 0 || node.renderer == nullptr)
        return false;
    if (excludeLightmapped && node.renderer->GetRendererData().settings.lightmapIndex != 0xffff)
        return false;
    if ((layerMask & (1u << (node.layer & 31))) == 0)
        return false;
    const float distance = data.layerCullDistances[node.layer & 31];
    if (distance == 0.0f)
        return true;
    if (data.layerCullSpherical)
        return SceneCullSquaredDistance(bounds.m_Center, data.position) <= distance * distance;
    // Here the view plane offset is added to the layer distance: 40 with an offset of 10 tests
    // against a plane offset of 50.
    return SceneCullBoxPassesPlane(bounds, Plane(data.shadowCullingPlanes[5].normal, distance + data.viewPlaneOffset));
}

void ScheduleSceneCulling(const SceneCullingParameters& parameters,
                          dynamic_array<int32_t> (&visible)[kRendererSourceCount], JobSyncPoint& sync)
{
    auto* job = new SceneCullingJobData();
    job->parameters = &parameters;
    job->visible = visible;
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        const SceneNodeList& source = parameters.sources[s];
        if (source.count <= 0)
            continue;
        // Every range writes into its own segment: the list holds room for all.
        visible[s].Resize(static_cast<size_t>(source.count));
        JobRange ranges[kMaxJobRanges];
        const uint64_t count =
            SplitIntoJobRanges(ranges, static_cast<uint64_t>(source.count), kSceneCullingMinimumPerRange);
        for (uint64_t r = 0; r < count; ++r)
            job->ranges[job->rangeCount++] = {s, static_cast<int32_t>(ranges[r].startIndex),
                                              static_cast<int32_t>(ranges[r].itemCount), 0};
    }
    // With nothing to cull no batch is submitted and sync is left as it was; the combine that
    // normally deletes the job never runs, so it is deleted here.
    if (job->rangeCount == 0)
    {
        delete job;
        return;
    }
    SubmitParallelJob(sync, &SceneCullingRangeJob, job, job->rangeCount, &SceneCullingCombineJob, 0);
}

// Uses the same split as ScheduleSceneCulling, so the two agree for one source. The count must not
// be negative, since the unsigned cast would turn it into a huge one.
uint32_t SceneCullingRangeCount(int32_t nodeCount)
{
    JobRange ranges[kMaxJobRanges];
    return static_cast<uint32_t>(
        SplitIntoJobRanges(ranges, static_cast<uint64_t>(nodeCount), kSceneCullingMinimumPerRange));
}
