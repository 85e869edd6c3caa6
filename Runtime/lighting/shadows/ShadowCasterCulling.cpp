/*
 * Finds, for the lights handed in, the scene nodes that may throw a shadow into the camera's view
 * up to the shadow distance. The calling thread waits for a record's earlier jobs, rebuilds its
 * planes and parameters, then submits one parallel job per non-empty renderer source. Ranges of a
 * job write surviving node indices into separate segments of a list sized beforehand; the combine
 * step closes the gaps, stores the count and frees the job data. The planes tested are the frustum
 * faces the light does not enter through, plus silhouette planes through the edges between kept
 * and dropped faces.
 */
#include "Runtime/lighting/shadows/ShadowCasterCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/camera/Camera.h"
#include "Runtime/core/Jobs/JobSyncPointList.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/math/Intersection.h"

namespace
{
// The values index the frustum plane arrays, kClipPlaneDirections and skip alike, so the order has
// to be the same in all of them.
enum FrustumPlaneIndex : int32_t
{
    kPlaneLeft = 0,
    kPlaneRight = 1,
    kPlaneBottom = 2,
    kPlaneTop = 3,
    kPlaneNear = 4,
    kPlaneFar = 5,
};

// Outward directions of the clip-space cube faces, in frustum plane order.
constexpr float kClipPlaneDirections[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

Vector3f ClipPointToWorld(const Matrix4x4f& clipToWorld, float x, float y, float z)
{
    const float* m = clipToWorld.m_Data;
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    // A point with w = 0 has no finite position; the world origin stands in for it and the
    // division is avoided.
    if (w == 0.0f)
        return Vector3f(0, 0, 0);
    const Vector3f p = clipToWorld.MultiplyPoint3(Vector3f(x, y, z));
    return Vector3f(p.x / w, p.y / w, p.z / w);
}

// Returns false once the list is full, including on the call that stores the last plane, so
// callers can stop at once. A light beyond two adjacent faces uses all ten slots: four kept faces
// plus the six edges around the dropped pair.
bool AppendPlane(ShadowCasterPlanes& out, const Plane& plane)
{
    if (out.count >= kMaxShadowCasterPlanes)
        return false;
    out.planes[out.count++] = plane;
    return out.count < kMaxShadowCasterPlanes;
}

// Work item for one light and one renderer source, shared by its ranges. The scheduler allocates
// it and the combine step deletes it. data and record are only borrowed, so both must outlive the
// jobs.
struct ShadowCasterJobData
{
    MinMaxAABB rangeBoxes[kMaxJobRanges];
    int32_t survivors[kMaxJobRanges] = {};
    JobRange ranges[kMaxJobRanges] = {};
    uint32_t rangeCount = 0;
    const ShadowCullingData* data = nullptr;
    ShadowCasterCullingRecord* record = nullptr;
    SceneNodeList source;
    int32_t sourceIndex = 0;
    // Lights added after the main pass keep only the casters that touch
    // their own volume: a spot light's frustum, a point light's sphere.
    int32_t volumeType = kLightDirectional;
    Plane spotPlanes[6];
    Vector3f sphereCentre;
    float sphereRadius = 0.0f;
};

bool IsInsideLightVolume(const ShadowCasterJobData& job, const AABB& box)
{
    if (job.volumeType == kLightSpot)
        return IntersectAABBPlanes(box, job.spotPlanes, 6);
    if (job.volumeType == kLightPoint)
        return IntersectSphereAABB(job.sphereCentre, job.sphereRadius, box);
    return true;
}

// The spot's cone as a frustum along the light's +z: the projection looks
// along -z, so z is mirrored, from just past the apex to the range (kept
// past the near plane, so a range of next to nothing still makes planes).
void ExtractSpotLightPlanes(const SharedLightData& light, Plane (&planes)[6])
{
    constexpr float kNear = 0.0001f;
    Matrix4x4f projection;
    projection.MakePerspectiveFromCotangent(light.spotCotangent, kNear, std::max(light.range, 2.0f * kNear));
    Matrix4x4f mirror;
    mirror.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f mirrored;
    // The mirror is applied before the projection: a point at z = 5 in front of the light enters
    // the projection as z = -5.
    MatrixProduct4x4(projection, mirror, mirrored);
    Matrix4x4f worldToClip;
    MatrixProduct4x4(mirrored, light.worldToLight, worldToClip);
    ExtractProjectionPlanes(worldToClip, planes);
}

bool IsShadowCaster(const ShadowCasterJobData& job, int32_t index)
{
    const SceneNode& node = job.source.nodes[index];
    const AABB& box = job.source.bounds[index];
    const ShadowCasterCullingRecord& record = *job.record;
    if (!IsNodeVisibleByLayerAndLOD(node, record.parameters))
        return false;
    // The flag waives only the caster planes; such a node still has to pass the candidate and
    // light volume tests.
    if ((node.flags & kSceneNodeSkipBoundsCulling) == 0 &&
        !IntersectAABBPlanes(box, record.planes.planes, record.planes.count))
        return false;
    return IsShadowCasterCandidate(*job.data, record.excludeLightmapped, record.layerMask, node, box) &&
           IsInsideLightVolume(job, box);
}

// Writes the casters of nodes [first, end) to out, in node order; returns
// how many.
int32_t CullShadowCasterRange(const ShadowCasterJobData& job, int32_t first, int32_t end, int32_t* out)
{
    int32_t kept = 0;
    for (int32_t i = first; i < end; ++i)
        if (IsShadowCaster(job, i))
            out[kept++] = i;
    return kept;
}

void ShadowCasterCullJob(void* data, uint32_t rangeIndex)
{
    auto& job = *static_cast<ShadowCasterJobData*>(data);
    const JobRange& range = job.ranges[rangeIndex];
    // Survivors are packed from the start of this range's own segment. A range writes no more than
    // itemCount indices, so it cannot run into its neighbour's segment.
    int32_t* out = job.record->casters[job.sourceIndex].data() + range.startIndex;
    const int32_t first = static_cast<int32_t>(range.startIndex);
    int32_t kept = CullShadowCasterRange(job, first, first + static_cast<int32_t>(range.itemCount), out);
    // The camera's own culling callback (a probe's, a culling request's)
    // sees the casters as it sees the visible nodes, and may drop some.
    const SceneCullingParameters& parameters = job.record->parameters;
    if (parameters.cullingCallback != nullptr)
    {
        parameters.cullingCallback(out, kept, parameters.cullingCallbackData);
        // Whatever count the callback leaves, kept must stay within the segment, because it bounds
        // the loop below and the copy in the combine step.
        kept = std::clamp(kept, 0, static_cast<int32_t>(range.itemCount));
    }
    MinMaxAABB box;
    if (job.record->wantBounds)
        for (int32_t k = 0; k < kept; ++k)
        {
            const AABB& b = job.source.bounds[out[k]];
            box.Encapsulate(b.GetMin());
            box.Encapsulate(b.GetMax());
        }
    job.survivors[rangeIndex] = kept;
    job.rangeBoxes[rangeIndex] = box;
}

void CombineShadowCasterCullJob(void* data)
{
    auto* job = static_cast<ShadowCasterJobData*>(data);
    ShadowCasterCullingRecord& record = *job->record;
    MergeBounds(job->rangeBoxes, static_cast<int32_t>(job->rangeCount),
                record.wantBounds ? &record.casterBounds : nullptr);
    std::vector<int32_t>& list = record.casters[job->sourceIndex];
    int32_t written = 0;
    for (uint32_t r = 0; r < job->rangeCount; ++r)
    {
        const int32_t start = static_cast<int32_t>(job->ranges[r].startIndex);
        // Segments move forward in range order, which preserves node order. written never exceeds
        // start, since no range keeps more nodes than it was given, so the front-to-back copy
        // works even when the two areas overlap. With ranges starting at 0 and 4096 that keep 100
        // and 50, the second moves to 100 and written ends at 150.
        if (written != start)
            std::copy(list.begin() + start, list.begin() + start + job->survivors[r], list.begin() + written);
        written += job->survivors[r];
    }
    list.resize(static_cast<size_t>(written));
    record.casterCounts[job->sourceIndex] = written;
    delete job;
}
} // namespace

// Adding the directions of planes a and b selects their shared edge, and stepping both ways along
// c gives its ends. Left, bottom and far yield (-1, -1, -1) and (-1, -1, 1), a near and a far
// corner. The three planes must lie on different axes, or directions would cancel or double.
bool CalculateSilhouettePlane(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                              const Vector3f& cameraPosition, int32_t planeA, int32_t planeB, int32_t planeC,
                              bool isDirectional, float nearRatio, float farRatio, const Vector3f& lightVector,
                              Plane& out)
{
    const float* a = kClipPlaneDirections[planeA];
    const float* b = kClipPlaneDirections[planeB];
    const float* c = kClipPlaneDirections[planeC];
    Vector3f ends[2];
    for (int32_t e = 0; e < 2; ++e)
    {
        const float sign = e == 0 ? -1.0f : 1.0f;
        const float x = a[0] + b[0] + sign * c[0];
        const float y = a[1] + b[1] + sign * c[1];
        const float z = a[2] + b[2] + sign * c[2];
        Vector3f p = ClipPointToWorld(clipToWorld, x, y, z);
        if (!orthographic)
        {
            // Perspective corners slide along their ray from the camera: a farRatio of 0.05 brings
            // a far corner from depth 1000 to depth 50. Orthographic edges do not meet at the
            // camera position, so that scaling would bend them.
            const float ratio = z < 0.0f ? nearRatio : farRatio;
            p = cameraPosition + (p - cameraPosition) * ratio;
        }
        ends[e] = p;
    }
    const Vector3f edge = ends[1] - ends[0];
    Vector3f n;
    if (isDirectional)
    {
        const float length = Magnitude(edge);
        const Vector3f e = length >= 1e-5f ? edge * (1.0f / length) : Vector3f(0, 0, 0);
        n = Cross(e, lightVector);
        const float nLength = Magnitude(n);
        // For a light direction of unit length this is the sine of its angle to the edge. An edge
        // almost parallel to the light, or one collapsed to a point, spans no usable plane.
        if (nLength < 0.001f)
            return false;
        n = n * (1.0f / nLength);
    }
    else
    {
        // Here lightVector is a position, and the plane holds both the edge and the light. The
        // product is zero when the light lies on the edge's own line.
        n = Cross(edge, lightVector - ends[0]);
        const float nLength = Magnitude(n);
        if (nLength == 0.0f)
            return false;
        n = n * (1.0f / nLength);
    }
    float distance = -Dot(n, ends[0]);
    // Frustum normals point inwards, while the sign of the cross product depends on the order of
    // the end points, so the result is turned to agree with the two adjoining faces.
    if (Dot(n, frustumPlanes[planeA].normal + frustumPlanes[planeB].normal) < 0.0f)
    {
        n = n * -1.0f;
        distance = -distance;
    }
    out = Plane(n, distance);
    return true;
}

void ShadowCasterCullingPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                               const Vector3f& cameraPosition, int32_t lightType, const Vector3f& lightVector,
                               ShadowCasterPlanes& out, const uint8_t* skip, float nearRatio, float farRatio)
{
    out.count = 0;
    const bool directional = lightType == kLightDirectional;
    bool facesAway[6] = {};
    bool usable[6] = {};
    auto skipped = [skip](int32_t i) { return skip != nullptr && skip[i] != 0; };
    for (int32_t i = 0; i < 6; ++i)
    {
        Plane plane = frustumPlanes[i];
        usable[i] = true;
        if (directional)
        {
            // A face is kept when light travels outwards through it, because casters beyond it
            // then shadow only what is further out. For light shining straight down, a bottom
            // plane with its normal up (dot -1) stays and a top plane with its normal down (dot 1)
            // goes, so casters above the view survive.
            facesAway[i] = Dot(plane.normal, lightVector) < 0.0f;
            if (!facesAway[i])
                continue;
        }
        else
        {
            const float s = Dot(plane.normal, lightVector) + plane.d;
            if (s <= -0.01f)
                continue;
            facesAway[i] = true;
            // With the light this close to the face, silhouette planes through its edges would
            // nearly coincide with the face itself, so it is kept but builds none. At s = -0.004
            // the shift below raises d by 0.004.
            if (s < 0.01f)
                usable[i] = false;
            // The plane moves so that the light lies on it.
            if (s < 0.0f)
                plane.d -= s;
        }
        if (!skipped(i) && !AppendPlane(out, plane))
            return;
    }

    // True means carry on, even when an edge yields no plane; only a full list ends the loops. An
    // edge belongs to the silhouette when exactly one of its two faces is kept.
    auto addSilhouette = [&](int32_t a, int32_t b, int32_t c)
    {
        if (skipped(a) || facesAway[a] == facesAway[b] || !usable[a] || !usable[b])
            return true;
        Plane plane;
        if (!CalculateSilhouettePlane(orthographic, frustumPlanes, clipToWorld, cameraPosition, a, b, c, directional,
                                      nearRatio, farRatio, lightVector, plane))
            return true;
        return AppendPlane(out, plane);
    };
    // Consecutive entries, wrapping at the end, must be adjacent faces; left followed by right
    // would share no edge.
    const int32_t sides[4] = {kPlaneLeft, kPlaneBottom, kPlaneRight, kPlaneTop};
    for (int32_t k = 0; k < 4; ++k)
        if (!addSilhouette(sides[k], sides[(k + 1) % 4], kPlaneFar))
            return;
    for (int32_t cap : {static_cast<int32_t>(kPlaneNear), static_cast<int32_t>(kPlaneFar)})
        for (int32_t k = 0; k < 4; ++k)
            if (!addSilhouette(cap, sides[k], sides[(k + 1) % 4]))
                return;
}

void MergeBounds(const MinMaxAABB* boxes, int32_t count, MinMaxAABB* target)
{
    if (target == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // The corners of an empty box belong to no caster and must not stretch the target.
        if (boxes[i].IsEmpty())
            continue;
        target->Encapsulate(boxes[i].m_Min);
        target->Encapsulate(boxes[i].m_Max);
    }
}

void SetupShadowCasterCulling(const SharedLightData& light, const ShadowCullingData& data,
                              const SceneCullingParameters& cameraParameters, ShadowCasterCullingRecord& record)
{
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        record.casters[s].clear();
        record.casterCounts[s] = 0;
    }
    record.casterBounds = MinMaxAABB();
    // This copy has to precede the assignments below, which replace its view values with those
    // frozen in data.
    record.parameters = cameraParameters;
    const Vector3f lightVector = light.type == kLightDirectional ? light.GetForward() : light.GetPosition();
    // The planes passed in already end at the shadow distance; the far ratio brings the corners of
    // perspective silhouettes back to match.
    ShadowCasterCullingPlanes(data.orthographic, data.shadowCullingPlanes, data.clipToWorld, data.position, light.type,
                              lightVector, record.planes, nullptr, 1.0f, data.shadowDistanceRatio);
    record.parameters.cullingMatrix = data.cullingMatrix;
    record.parameters.orthographic = data.orthographic;
    record.parameters.position = data.position;
    record.parameters.fieldOfView = data.fieldOfView;
    record.parameters.orthographicSize = data.orthographicSize;
    record.parameters.pixelHeight = static_cast<int32_t>(data.pixelHeight);
    record.parameters.layerMask = data.cullingMask;
    record.layerMask = light.cullingMask & data.cullingMask;
    record.excludeLightmapped = light.bakeType != kLightBakeRealtime;
}

namespace
{
void ScheduleShadowCasterJobs(const ShadowCullingData& data, const SceneCullingParameters& cameraParameters,
                              const SharedLightData* const* lights, ShadowCasterCullingRecord* const* records,
                              int32_t first, int32_t end, bool addedLights)
{
    if (first >= end)
        return;
    int32_t nonEmpty = 0;
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
        if (cameraParameters.sources[s].count > 0 && cameraParameters.sources[s].nodes != nullptr)
            ++nonEmpty;
    for (int32_t i = first; i < end; ++i)
    {
        const SharedLightData& light = *lights[i];
        ShadowCasterCullingRecord& record = *records[i];
        // Jobs of an earlier cull may still be writing to the lists that the setup is about to
        // clear.
        WaitJobSyncPoint(record.sync);
        SetupShadowCasterCulling(light, data, cameraParameters, record);
        if (nonEmpty == 0)
            continue;
        // The announced count must equal the number of submissions, so the loop below skips
        // sources by the same condition that nonEmpty was counted with.
        BeginJobSyncPointList(record.sync, nonEmpty);
        for (int32_t s = 0; s < kRendererSourceCount; ++s)
        {
            const SceneNodeList& source = record.parameters.sources[s];
            if (source.count <= 0 || source.nodes == nullptr)
                continue;
            auto* job = new ShadowCasterJobData();
            job->data = &data;
            job->record = &record;
            job->source = source;
            job->sourceIndex = s;
            if (addedLights && (light.type == kLightSpot || light.type == kLightPoint))
            {
                job->volumeType = light.type;
                if (light.type == kLightSpot)
                    ExtractSpotLightPlanes(light, job->spotPlanes);
                job->sphereCentre = light.GetPosition();
                job->sphereRadius = light.range;
            }
            // Every range writes into its own segment: the list holds room
            // for all nodes until the combine step compacts it.
            record.casters[s].resize(static_cast<size_t>(source.count));
            job->rangeCount = static_cast<uint32_t>(
                SplitIntoJobRanges(job->ranges, static_cast<uint64_t>(source.count), kShadowCasterNodesPerRange));
            // The list must keep its size from here until the combine step, because the ranges
            // write through raw pointers into it.
            SubmitParallelJobIntoList(record.sync, &ShadowCasterCullJob, job, job->rangeCount, JobSyncPoint(),
                                      &CombineShadowCasterCullJob, 0);
        }
        EndJobSyncPointList(record.sync, 0);
    }
}
} // namespace

void CullShadowCasters(const ShadowCullingData& data, const SceneCullingParameters& cameraParameters,
                       const SharedLightData* const* lights, ShadowCasterCullingRecord* const* records,
                       int32_t lightCount)
{
    ScheduleShadowCasterJobs(data, cameraParameters, lights, records, 0, lightCount, false);
}

void CullShadowCastersForAddedLights(const ShadowCullingData& data, const SceneCullingParameters& cameraParameters,
                                     const SharedLightData* const* lights, ShadowCasterCullingRecord* const* records,
                                     int32_t first, int32_t end)
{
    ScheduleShadowCasterJobs(data, cameraParameters, lights, records, first, end, true);
}
