/*
 * Builds the light list of one camera cull. Contributing lights are gathered, the directional ones
 * go into the list first, and callbacks may supply extra records. The local lights are then tested
 * in parallel range jobs, and a combine job joins the results and merges them, with the extra
 * records, behind the directional lights. Shadow caster culling reads the merged list, so it comes
 * last. The stages share one CameraVisibleLights, in which the same index addresses a local
 * light's pointer, sphere, rectangles and mask.
 */
#include "Runtime/lighting/VisibleLights.h"

#include <algorithm>
#include <cmath>

#include "Runtime/camera/CameraCulling.h"
#include "Runtime/core/Assert.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/shadows/ShadowCulling.h"
#include "Runtime/math/Frustum.h"

namespace
{

// A weighted sum of the colour channels, scaled by intensity. The weights add up to 1, so a white
// light of intensity 2 yields 2.
float Luminance(const SharedLightData& light)
{
    return light.intensity * (0.3f * light.color.r + 0.59f * light.color.g + 0.11f * light.color.b);
}

// Takes a reference on the light for the record, so code that discards the record must call Unref,
// as the merge does. The shadow slot starts at -1, which FindShadowCasterCulling answers with
// null, until ScheduleShadowCasterCulling assigns a real one.
void FillCommonFields(SharedLightData& light, CameraLight& out)
{
    light.AddRef();
    out.data = &light;
    out.probeOcclusionLightIndex = light.bakingOutput.probeOcclusionLightIndex;
    out.occlusionMaskChannel = light.bakingOutput.occlusionMaskChannel;
    out.lightmappingMask = light.bakingOutput.lightmappingMask;
    out.shadowSlot = -1;
    out.bakeMode = GetLightBakeMode(light);
    out.cullingMask = light.cullingMask;
    out.hasCookie = light.hasCookie;
    out.cookieInfo = light.cookieInfo;
    out.renderMode = light.renderMode;
    out.type = light.type;
    out.luminance = Luminance(light);
}

// The light volume's corners and edges: a point light's cube, a spot
// light's pyramid (apex first).
int32_t LightVolume(const SharedLightData& light, Vector3f (&points)[8], int32_t (&edges)[12][2])
{
    const float range = light.GetEffectiveRange();
    // A spot light fills only the first five points and eight edges, so callers must not read the
    // rest of the arrays.
    if (light.type == kLightSpot)
    {
        Vector3f pyramid[5];
        GetPyramidPoints(light.lightToWorld, range, light.spotCotangent, pyramid);
        for (int i = 0; i < 5; ++i)
            points[i] = pyramid[i];
        const int32_t spotEdges[8][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
        for (int i = 0; i < 8; ++i)
        {
            edges[i][0] = spotEdges[i][0];
            edges[i][1] = spotEdges[i][1];
        }
        return 8;
    }
    const Vector3f c = light.GetPosition();
    // Bits 0, 1 and 2 of the corner index choose the positive side on x, y and z: corner 5 (binary
    // 101) lies at +range, -range, +range.
    for (int i = 0; i < 8; ++i)
        points[i] = Vector3f(c.x + ((i & 1) ? range : -range), c.y + ((i & 2) ? range : -range),
                             c.z + ((i & 4) ? range : -range));
    int32_t count = 0;
    // Two cube corners share an edge when their indices differ in one bit. Taking each edge from
    // the end whose bit is clear lists it once: corner 0 links to 1, 2 and 4, corner 7 starts
    // none, and the total is 12.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if ((i & bit) == 0)
            {
                edges[count][0] = i;
                edges[count][1] = i | bit;
                ++count;
            }
    return count;
}

// Tests one range of local lights. A job writes only to its own range's vectors and to the
// rectangle slots of its own lights, which ScheduleLocalLightCulling has already sized, so the
// ranges need no lock between them.
void LightCullingRangeJob(void* data, uint32_t index)
{
    auto& state = *static_cast<CameraVisibleLights*>(data);
    const JobRange& range = state.ranges[index];
    std::vector<int32_t>& visible = state.rangeVisible[index];
    std::vector<std::pair<int32_t, float>>& faded = state.rangeFaded[index];
    visible.clear();
    faded.clear();
    for (uint64_t k = 0; k < range.itemCount; ++k)
    {
        const int32_t i = static_cast<int32_t>(range.startIndex + k);
        const float* sphere = &state.spheres[static_cast<size_t>(i) * 4];
        const Vector3f c(sphere[0], sphere[1], sphere[2]);
        const float r = sphere[3];
        float s = 0.0f;
        bool outside = false;
        for (const Plane& plane : state.planes)
        {
            const float distance = Dot(plane.normal, c) + plane.d;
            if (distance < 0.0f)
            {
                // s is how far the centre lies behind a plane, the smallest such distance if it is
                // behind several; it stays 0 if it is behind none.
                s = outside ? std::min(s, -distance) : -distance;
                outside = true;
            }
        }
        // The sphere still reaches across the plane, so the light counts as visible. A radius of 0
        // fails both this test and the next, and such a light lands in neither list.
        if (s < r)
        {
            visible.push_back(i);
            float rects[2][4] = {};
            const uint32_t mask =
                ComputeLightScreenRect(state.shadowCulling, *state.local[static_cast<size_t>(i)], rects);
            std::copy(&rects[0][0], &rects[0][0] + 8, &state.rects[static_cast<size_t>(i) * 8]);
            state.rectMasks[static_cast<size_t>(i)] = static_cast<uint8_t>(mask);
        }
        else if (s < 2.0f * r)
        {
            // The factor falls from 1 at one radius behind the plane towards 0 at two: r = 4 and s
            // = 5 give 1 - 1/4 = 0.75. The merge passes it on as the record's intensity
            // multiplier.
            faded.push_back({i, 1.0f - (s - r) / r});
        }
    }
}

// Joins the results in range order, so the light order does not depend on which job finished
// first. The merge is called from here because it needs the complete visible and faded lists.
void LightCullingCombineJob(void* data)
{
    auto& state = *static_cast<CameraVisibleLights*>(data);
    state.visible.clear();
    state.faded.clear();
    for (uint32_t i = 0; i < state.rangeCount; ++i)
    {
        state.visible.insert(state.visible.end(), state.rangeVisible[i].begin(), state.rangeVisible[i].end());
        state.faded.insert(state.faded.end(), state.rangeFaded[i].begin(), state.rangeFaded[i].end());
        state.rangeVisible[i].clear();
        state.rangeFaded[i].clear();
    }
    MergeCameraLights(state);
}
} // namespace

void ExtraCameraLights::Release()
{
    for (CameraLight& light : lights)
        if (light.data != nullptr)
            light.data->Unref(light.data->GetLabel());
    lights.clear();
    spotCount = pointCount = 0;
}

CameraVisibleLights::~CameraVisibleLights()
{
    // The caster jobs were started with pointers to light data and to records owned here, so they
    // must end before references are dropped and members destroyed.
    WaitShadowCasterJobs();
    ReleaseGathered();
    extra.Release();
}

void CameraVisibleLights::WaitShadowCasterJobs()
{
    for (auto& record : shadowCasters)
        WaitJobSyncPoint(record->sync);
}

void CameraVisibleLights::ReleaseGathered()
{
    // Only the local lights were referenced when gathered; the directional pointers are borrowed
    // and merely cleared. local, spheres and localShadows are matched by index and must be emptied
    // together.
    for (SharedLightData* light : local)
        light->Unref(light->GetLabel());
    local.clear();
    directional.clear();
    spheres.clear();
    localShadows.clear();
}

CameraVisibleLights& GetCameraVisibleLights(CameraCullingOutput& output)
{
    if (output.visibleLights == nullptr)
        output.visibleLights = new CameraVisibleLights();
    return *output.visibleLights;
}

const CameraLightList* FindCameraLightList(const CameraCullingOutput& output)
{
    return output.visibleLights != nullptr ? &output.visibleLights->list : nullptr;
}

void GatherCameraLights(CameraVisibleLights& state, uint32_t cameraCullingMask)
{
    // The range jobs and the merge read these vectors, so those of the previous cull must have
    // finished before this call.
    state.ReleaseGathered();
    ForEachActiveLight(
        [&](Light& light)
        {
            SharedLightData& data = const_cast<SharedLightData&>(light.GetData());
            if (!IsLightContributing(data, cameraCullingMask))
                return;
            switch (data.type)
            {
            case kLightDirectional:
                state.directional.push_back(&data);
                break;
            case kLightSpot:
            case kLightPoint:
            {
                const Vector3f p = data.GetPosition();
                const float radius = data.type == kLightSpot ? data.range * data.spotSecant : data.range;
                // Appended together with local and localShadows, so light i has its sphere at
                // spheres[4 * i]. A spot light with range 10 and spotSecant 1.25 is tested with a
                // radius of 12.5.
                state.spheres.insert(state.spheres.end(), {p.x, p.y, p.z, radius});
                // The culling jobs read this snapshot: an edit meanwhile goes
                // to a copy.
                data.AddRef();
                state.local.push_back(&data);
                state.localShadows.push_back(data.HasShadows() ? 1 : 0);
                break;
            }
            default:
                EngineLog("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError, light.GetInstanceID());
                break;
            }
        });
}

// Expects an empty record list, because directionalCount is taken from its whole size at the end.
// It must run before local culling is scheduled: the merge appends to the same list and only ever
// turns shadowMaskMixing on, so a later reset here would lose its result.
void AddDirectionalCameraLights(CameraVisibleLights& state)
{
    CameraLightList& list = state.list;
    list.directionalShadows = false;
    list.shadowMaskMixing = false;
    std::vector<const SharedLightData*> lights(state.directional.begin(), state.directional.end());
    const int32_t main = FindMainLightIndex(lights.data(), static_cast<int32_t>(lights.size()));
    if (main != -1)
    {
        CameraLight record;
        MakeDirectionalCameraLight(*state.directional[static_cast<size_t>(main)], record);
        // The main light goes in first and the loop below skips it: with three lights and main at
        // index 2, the list order is 2, 0, 1.
        list.lights.push_back(record);
        list.hasMainLight = true;
        list.shadowMaskMixing = (record.lightmappingMask & kLightmappingShadowMaskMixing) != 0;
    }
    for (size_t i = 0; i < state.directional.size(); ++i)
    {
        SharedLightData& light = *state.directional[i];
        // Tested before the main light is skipped, so its shadows count as well.
        if (light.HasShadows())
            list.directionalShadows = true;
        if (static_cast<int32_t>(i) == main)
            continue;
        CameraLight record;
        MakeDirectionalCameraLight(light, record);
        list.lights.push_back(record);
        if ((record.lightmappingMask & kLightmappingShadowMaskMixing) != 0)
            list.shadowMaskMixing = true;
    }
    list.directionalCount = static_cast<int32_t>(list.lights.size());
}

void FillLightCullingInput(const ShadowCullingData& data, LightCullingInput& input)
{
    // The plane passes through the camera position, so a point's signed distance to it is its
    // depth along the view direction. With the camera at z = 10 looking along +z, a point at z =
    // 25 has depth 15.
    input.viewPlane = Plane(data.viewDirection, -Dot(data.position, data.viewDirection));
    input.farClip = data.farClip;
    input.shadowsPossible = data.shadowDistance > data.nearClip;
    input.cullingMask = data.cullingMask;
}

void RunExtraLightCallbacks(CameraVisibleLights& state, Camera& camera, CameraCullingOutput& output)
{
    ExtraCameraLights& extra = state.extra;
    // The merge reads the extra list, so the previous merge must be complete before this release,
    // and the next one may be scheduled only after both rounds.
    extra.Release();
    const int32_t types[2] = {kLightSpot, kLightPoint};
    for (int32_t round = 0; round < 2; ++round)
    {
        int32_t& counter = state.callbackSlots[round];
        counter = 0;
        // Held as an index because callbacks append to the vector, which may move its storage.
        const size_t first = extra.lights.size();
        GetEngineCallbacks().LightCulling.Invoke(&state, &output, &camera, &counter, types[round]);
        // The list is read again: a callback may have grown it.
        size_t kept = first;
        for (size_t i = first; i < extra.lights.size(); ++i)
        {
            CameraLight& record = extra.lights[i];
            if (record.type == types[round] && record.data != nullptr)
            {
                // Compacts in place: kept never runs ahead of i, so no unread record is
                // overwritten. If the spot round appended spot, point, spot, the point record is
                // released, the last spot moves down one place and the resize drops the tail.
                extra.lights[kept++] = record;
                continue;
            }
            VELTO_ASSERT(false,
                         "RunExtraLightCallbacks(): a light-culling callback added a light of type %d to the "
                         "type %d lights",
                         record.type, types[round]);
            if (record.data != nullptr)
                record.data->Unref(record.data->GetLabel());
        }
        extra.lights.resize(kept);
        // The stored count comes from the records kept, not from the callbacks' counter, because
        // the merge finds the point records by starting at spotCount.
        const int32_t added = static_cast<int32_t>(kept - first);
        VELTO_ASSERT(counter == added,
                     "RunExtraLightCallbacks(): the light-culling callbacks counted %d type %d lights and added %d",
                     counter, types[round], added);
        (round == 0 ? extra.spotCount : extra.pointCount) = added;
    }
}

void ScheduleLocalLightCulling(CameraVisibleLights& state, JobSyncPoint& sync, JobSyncPoint dependency)
{
    const size_t n = state.local.size();
    for (int i = 0; i < 6; ++i)
        state.planes[i] = state.shadowCulling.cameraCullingPlanes[i];
    // Sized before the jobs start, so they can write by index without the storage moving. A light
    // whose sphere fails the test keeps the zeros.
    state.rects.assign(n * 8, 0.0f);
    state.rectMasks.assign(n, 0);
    // Cleared here too, because with no local lights the combine job does not run, and the merge
    // would follow old indices into an empty local list.
    state.visible.clear();
    state.faded.clear();
    if (n == 0)
    {
        // Extra lights must still reach the list. On this path sync is left as the caller passed
        // it.
        MergeCameraLights(state);
        return;
    }
    state.rangeCount = static_cast<uint32_t>(SplitIntoJobRanges(state.ranges, n, 16));
    SubmitParallelJobAfter(sync, &LightCullingRangeJob, &state, state.rangeCount, dependency, &LightCullingCombineJob,
                           0);
}

// Clips the light's volume to the part beyond the near plane, projects the remaining points and
// takes their bounding rectangle. Clipping comes first because dividing by the negative w of a
// point behind the camera would mirror it across the screen.
uint32_t ComputeLightScreenRect(const ShadowCullingData& data, const SharedLightData& light, float rects[2][4])
{
    Vector3f points[8];
    int32_t edges[12][2];
    const int32_t edgeCount = LightVolume(light, points, edges);
    const int32_t pointCount = light.type == kLightSpot ? 5 : 8;
    const Vector3f& n = data.viewDirection;
    const float q = Dot(data.position, n) + data.projectionNear;
    // Pushes the plane slightly along the view direction, in proportion to the sizes involved, so
    // that rounding at large coordinates does not decide the result. Range 10 and q = 100 give a
    // push of 0.011.
    const float planeDepth = q + 1e-4f * (light.GetEffectiveRange() + std::fabs(q));

    // The part of the volume beyond the plane: its corners there and the
    // points where its edges cross the plane.
    Vector3f kept[20];
    // At most 8 corners plus one crossing on each of 12 edges can be kept, which is exactly the
    // array's 20 entries.
    int32_t keptCount = 0;
    float depth[8];
    for (int32_t i = 0; i < pointCount; ++i)
    {
        depth[i] = Dot(points[i], n) - planeDepth;
        if (depth[i] >= 0.0f)
            kept[keptCount++] = points[i];
    }
    for (int32_t e = 0; e < edgeCount; ++e)
    {
        const int32_t a = edges[e][0];
        const int32_t b = edges[e][1];
        // Past this test one depth is at least 0 and the other is below it, so the divisor cannot
        // be 0. Depths 3 and -1 give t = 3/4, three quarters of the way from a to b.
        if ((depth[a] >= 0.0f) == (depth[b] >= 0.0f))
            continue;
        const float t = depth[a] / (depth[a] - depth[b]);
        kept[keptCount++] =
            Vector3f(points[a].x + (points[b].x - points[a].x) * t, points[a].y + (points[b].y - points[a].y) * t,
                     points[a].z + (points[b].z - points[a].z) * t);
    }

    uint32_t mask = 0;
    const int32_t eyes = data.stereo ? 2 : 1;
    for (int32_t eye = 0; eye < 2; ++eye)
        for (int c = 0; c < 4; ++c)
            rects[eye][c] = 0.0f;
    for (int32_t eye = 0; eye < eyes; ++eye)
    {
        // Nothing lies beyond the near plane; the mask stays 0 and the merge files the light as
        // off-screen.
        if (keptCount == 0)
            break;
        const Matrix4x4f& m = data.stereo ? data.stereoWorldToClip[eye] : data.worldToClip;
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (int32_t i = 0; i < keptCount; ++i)
        {
            const Vector3f& p = kept[i];
            const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
            float x = 0.0f;
            float y = 0.0f;
            // A point with w close to 0 has no usable projection and is counted at the screen
            // centre.
            if (std::fabs(w) > 1e-7f)
            {
                x = (m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3)) / w;
                y = (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3)) / w;
            }
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
        // After clamping, a volume wholly off one side has its minimum at or above its maximum and
        // sets no bit. Otherwise the result is start and size in 0 to 1: a span of -0.5 to 0.5
        // becomes start 0.25, size 0.5.
        x0 = std::max(x0, -1.0f);
        y0 = std::max(y0, -1.0f);
        x1 = std::min(x1, 1.0f);
        y1 = std::min(y1, 1.0f);
        if (x0 < x1 && y0 < y1)
        {
            rects[eye][0] = (x0 + 1.0f) * 0.5f;
            rects[eye][1] = (y0 + 1.0f) * 0.5f;
            rects[eye][2] = (x1 - x0) * 0.5f;
            rects[eye][3] = (y1 - y0) * 0.5f;
            mask |= 1u << eye;
        }
    }
    return mask;
}

// The visible argument is only a starting value: a spot light past the far clip is switched to
// invisible here, so the caller must check out.visible. Either way the record holds a reference.
void MakeLocalCameraLight(const LightCullingInput& input, const ShadowCullingData& data, SharedLightData& light,
                          const float sphere[4], const float rects[2][4], bool stereo, bool visible, float multiplier,
                          CameraLight& out)
{
    out = CameraLight();
    FillCommonFields(light, out);
    for (int eye = 0; eye < 2; ++eye)
        for (int c = 0; c < 4; ++c)
            out.screenRects[eye][c] = rects[eye][c];
    out.intensityMultiplier = multiplier;
    out.stereo = stereo;
    out.visible = visible;
    for (int c = 0; c < 4; ++c)
        out.sphere[c] = sphere[c];
    const Vector3f position = light.GetPosition();
    out.positionRange[0] = position.x;
    out.positionRange[1] = position.y;
    out.positionRange[2] = position.z;
    out.positionRange[3] = light.GetEffectiveRange();

    const Vector3f c(sphere[0], sphere[1], sphere[2]);
    const float rho = sphere[3];
    const float z = Dot(input.viewPlane.normal, c) + input.viewPlane.d;
    float t = z - rho;
    if (light.type == kLightSpot)
    {
        Vector3f corners[5];
        GetPyramidPoints(light.lightToWorld, light.GetEffectiveRange(), light.spotCotangent, corners);
        float a = 1e30f;
        float b = -1e30f;
        Vector3f low = corners[0];
        Vector3f high = corners[0];
        for (const Vector3f& corner : corners)
        {
            const float depth = Dot(input.viewPlane.normal, corner) + input.viewPlane.d;
            a = std::min(a, depth);
            b = std::max(b, depth);
            low = Vector3f(std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z));
            high = Vector3f(std::max(high.x, corner.x), std::max(high.y, corner.y), std::max(high.z, corner.z));
        }
        out.nearPlaneHit = data.nearClip * 1.001f >= a;
        out.farPlaneHit = data.farClip * 0.999f <= b;
        // The nearest corner and the front of the sphere are both lower bounds on the light's
        // depth, and the larger is the tighter one. With a = 12 and a sphere front at 8, a far
        // clip of 10 rejects a light that the sphere alone would have let through.
        t = std::max(a, t);
        if (t > input.farClip)
        {
            out.visible = false;
            for (int eye = 0; eye < 2; ++eye)
                for (int k = 0; k < 4; ++k)
                    out.screenRects[eye][k] = 0.0f;
        }
        out.bounds = AABB(Vector3f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f),
                          Vector3f((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f));
        PrepareSpotPlanes(out);
    }
    else
    {
        out.bounds = AABB(c, Vector3f(rho, rho, rho));
        out.nearPlaneHit = data.nearClip * 1.001f >= z - 1.27f * rho;
        out.farPlaneHit = data.farClip * 0.999f <= z + 1.27f * rho;
    }
    // Read from the record, not the argument, so a spot light rejected above is marked too.
    out.nearButOutside = !out.visible;
    out.mayCastShadows = false;
    if (t < data.shadowDistance && input.shadowsPossible && out.visible)
    {
        out.mayCastShadows = true;
        if (data.useFadeSphere)
        {
            const Vector3f d(c.x - data.fadeCenter.x, c.y - data.fadeCenter.y, c.z - data.fadeCenter.z);
            const float reach = rho + data.fadeRadius;
            // Spheres touch when the squared distance between centres is at most the squared sum
            // of radii: rho 3 and fade radius 5 pass up to 8 apart. The box must pass its own test
            // as well.
            out.mayCastShadows = Dot(d, d) <= reach * reach && IsBoxInShadowRange(data, out.bounds);
        }
    }
}

// Appends visible spots, extra spots, visible points, extra points, then off-screen spots and
// off-screen points; the counts stored at the end describe these groups, so order and counts must
// change together. After one directional light and two visible spots, an extra spot lands at index
// 3 and spotCount is 3.
void MergeCameraLights(CameraVisibleLights& state)
{
    CameraLightList& list = state.list;
    state.addedIndices.clear();
    const float zero[2][4] = {};
    std::vector<std::pair<int32_t, float>> outside[2];
    int32_t counts[2] = {0, 0};
    const int32_t types[2] = {kLightSpot, kLightPoint};
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int32_t i : state.visible)
        {
            SharedLightData& light = *state.local[static_cast<size_t>(i)];
            if (light.type != types[pass])
                continue;
            // The sphere passed but the volume covers no screen area for either eye. The light
            // moves to the off-screen group at full strength, unlike a faded one.
            if (state.rectMasks[static_cast<size_t>(i)] == 0)
            {
                outside[pass].push_back({i, 1.0f});
                continue;
            }
            float rects[2][4];
            std::copy(&state.rects[static_cast<size_t>(i) * 8], &state.rects[static_cast<size_t>(i) * 8] + 8,
                      &rects[0][0]);
            CameraLight record;
            MakeLocalCameraLight(state.input, state.shadowCulling, light, &state.spheres[static_cast<size_t>(i) * 4],
                                 rects, state.shadowCulling.stereo, true, 1.0f, record);
            if (!record.visible)
            {
                // This record is not stored, so its reference is returned; the off-screen loop
                // below makes a new one.
                record.data->Unref(record.data->GetLabel());
                outside[pass].push_back({i, 1.0f});
                continue;
            }
            list.lights.push_back(record);
            ++counts[pass];
            if ((record.lightmappingMask & kLightmappingShadowMaskMixing) != 0)
                list.shadowMaskMixing = true;
        }
        const int32_t first = pass == 0 ? 0 : state.extra.spotCount;
        const int32_t count = pass == 0 ? state.extra.spotCount : state.extra.pointCount;
        for (int32_t e = first; e < first + count && e < static_cast<int32_t>(state.extra.lights.size()); ++e)
        {
            CameraLight record = state.extra.lights[static_cast<size_t>(e)];
            // The list needs its own reference, since the extra list gives its own back
            // separately. No null test is needed because RunExtraLightCallbacks drops records
            // without a light.
            record.data->AddRef();
            // Taken before the push, when the size equals the new record's index. The list only
            // grows here, which keeps these indices ascending.
            state.addedIndices.push_back(static_cast<int32_t>(list.lights.size()));
            list.lights.push_back(record);
            ++counts[pass];
        }
    }
    for (const auto& faded : state.faded)
    {
        const int32_t pass = state.local[static_cast<size_t>(faded.first)]->type == kLightSpot ? 0 : 1;
        outside[pass].push_back(faded);
    }
    int32_t outsideCounts[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& [i, fade] : outside[pass])
        {
            CameraLight record;
            // Passing visible as false also keeps mayCastShadows false, so off-screen records get
            // no shadow slot.
            MakeLocalCameraLight(state.input, state.shadowCulling, *state.local[static_cast<size_t>(i)],
                                 &state.spheres[static_cast<size_t>(i) * 4], zero, state.shadowCulling.stereo, false,
                                 fade, record);
            list.lights.push_back(record);
            ++outsideCounts[pass];
        }
    }
    list.spotCount = counts[0];
    list.pointCount = counts[1];
    list.offscreenSpotCount = outsideCounts[0];
    list.offscreenPointCount = outsideCounts[1];
}

void ScheduleShadowCasterCulling(CameraVisibleLights& state, const SceneCullingParameters& parameters,
                                 bool shadowsEnabled)
{
    // Records are reused, so earlier caster jobs must finish with them first. Zeroing the count
    // before the early return makes slot lookups answer null when shadows are off.
    state.WaitShadowCasterJobs();
    state.shadowCasterCount = 0;
    if (!shadowsEnabled || !state.hasShadowCulling)
        return;
    std::vector<const SharedLightData*> lights;
    std::vector<ShadowCasterCullingRecord*> records;
    int32_t mainCount = 0;
    // Two walks over the list number the engine's lights first. With five casting lights and
    // addedIndices {2}, list entries 0, 1, 3 and 4 get slots 0 to 3, entry 2 gets slot 4, and
    // mainCount is 4.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        const bool added = pass == 1;
        size_t nextAdded = 0;
        for (size_t i = 0; i < state.list.lights.size(); ++i)
        {
            const bool isAdded =
                nextAdded < state.addedIndices.size() && state.addedIndices[nextAdded] == static_cast<int32_t>(i);
            // Must advance in both passes, before any skip; otherwise the cursor would stick and
            // later added lights would pass for the engine's own.
            if (isAdded)
                ++nextAdded;
            if (isAdded != added)
                continue;
            CameraLight& light = state.list.lights[i];
            if (!light.visible || !light.mayCastShadows || light.data == nullptr || !light.data->HasShadows())
                continue;
            const int32_t slot = state.shadowCasterCount++;
            // Records are allocated individually, so growing this vector leaves the addresses
            // already stored in records valid.
            if (static_cast<size_t>(slot) == state.shadowCasters.size())
                state.shadowCasters.push_back(std::make_unique<ShadowCasterCullingRecord>());
            ShadowCasterCullingRecord& record = *state.shadowCasters[static_cast<size_t>(slot)];
            record.visibleLightIndex = static_cast<int32_t>(i);
            light.shadowSlot = slot;
            lights.push_back(light.data);
            records.push_back(&record);
        }
        if (pass == 0)
            mainCount = state.shadowCasterCount;
    }
    CullShadowCasters(state.shadowCulling, parameters, lights.data(), records.data(), mainCount);
    // Both arrays are in slot order, and this call covers the slots from mainCount up to the
    // total.
    if (state.shadowCasterCount != mainCount)
        CullShadowCastersForAddedLights(state.shadowCulling, parameters, lights.data(), records.data(), mainCount,
                                        state.shadowCasterCount);
}

ShadowCasterCullingRecord* FindShadowCasterCulling(CameraVisibleLights& state, int32_t shadowSlot)
{
    // Checked against the current count, not the vector's size, because records left from a larger
    // cull may follow.
    if (shadowSlot < 0 || shadowSlot >= state.shadowCasterCount)
        return nullptr;
    ShadowCasterCullingRecord& record = *state.shadowCasters[static_cast<size_t>(shadowSlot)];
    WaitJobSyncPoint(record.sync);
    return &record;
}
