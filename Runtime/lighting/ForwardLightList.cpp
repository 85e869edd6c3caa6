/*
 * Reduces a camera's light list to the few lights that matter to one object.
 * CollectLightCandidates filters by layer, bake mode and geometry and sorts the rest by falling
 * importance; BuildObjectLightList relies on that order when it deals the candidates out to the
 * main light, per-pixel lights, vertex lights and spherical harmonics. Candidates are indices into
 * CameraLightList, while finished object lists hold pointers into it, so it must not be changed or
 * cleared while they are in use.
 */
#include "Runtime/lighting/ForwardLightList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/camera/Camera.h"
#include "Runtime/lighting/LightConstants.h"
#include "Runtime/math/Plane.h"
#include "Runtime/math/SphericalHarmonicsL2.h"

// An entry with data holds one reference, such as the one MakeDirectionalCameraLight takes, and it
// must be dropped before the entry goes.
void CameraLightList::Clear()
{
    for (CameraLight& light : lights)
        if (light.data != nullptr)
            light.data->Unref(light.data->GetLabel());
    lights.clear();
    hasMainLight = false;
    directionalCount = spotCount = pointCount = offscreenSpotCount = offscreenPointCount = 0;
    directionalShadows = shadowMaskMixing = false;
}

void MakeDirectionalCameraLight(SharedLightData& light, CameraLight& out)
{
    light.AddRef();
    out = CameraLight();
    out.data = &light;
    out.probeOcclusionLightIndex = light.bakingOutput.probeOcclusionLightIndex;
    out.occlusionMaskChannel = light.bakingOutput.occlusionMaskChannel;
    out.lightmappingMask = light.bakingOutput.lightmappingMask;
    out.mayCastShadows = true;
    out.visible = true;
    out.bakeMode = GetLightBakeMode(light);
    out.cullingMask = light.cullingMask;
    out.bounds = AABB(Vector3f(0, 0, 0), Vector3f(INFINITY, INFINITY, INFINITY));
    out.screenRects[1][0] = out.screenRects[1][1] = 0.0f;
    out.screenRects[1][2] = out.screenRects[1][3] = 1.0f;
    out.hasCookie = light.hasCookie;
    out.cookieInfo = light.cookieInfo;
    out.renderMode = light.renderMode;
    out.type = light.type;
    // There is no position to store, so this slot carries the intensity; CollectLightCandidates
    // leaves directional lights out of its sphere test.
    out.sphere[0] = light.intensity;
    out.luminance = light.intensity * (0.3f * light.color.r + 0.59f * light.color.g + 0.11f * light.color.b);
}

// The score is the light's luminance, multiplied by its attenuation at the node centre or, for a
// directional light with shadows, by 16: luminance 0.5 then counts as 8.
void AddLightCandidate(const CameraLightList& lights, const Vector3f& nodeCenter, uint32_t lightIndex,
                       std::vector<LightCandidate>& out)
{
    const CameraLight& light = lights.lights[lightIndex];
    float importance = light.luminance;
    if (light.type == kLightDirectional)
    {
        if (light.data->HasShadows())
            importance *= 16.0f;
    }
    else
    {
        const Vector3f position = light.data->GetPosition();
        const Vector3f d(nodeCenter.x - position.x, nodeCenter.y - position.y, nodeCenter.z - position.z);
        const float range = light.data->GetEffectiveRange();
        float rangeSquared[4] = {range * range, 1, 1, 1};
        float distanceSquared[4] = {d.x * d.x + d.y * d.y + d.z * d.z, 0, 0, 0};
        float attenuation[4];
        LightAttenuation4(rangeSquared, distanceSquared, attenuation);
        importance *= attenuation[0];
    }
    // Added after the attenuation, so the shift for the render mode does not shrink with distance.
    importance += GetSignedLimit(light.renderMode);
    out.push_back({lightIndex, importance});
}

namespace
{
bool SphereTouchesBox(const float sphere[4], const AABB& box)
{
    float distanceSquared = 0.0f;
    const float c[3] = {sphere[0], sphere[1], sphere[2]};
    const float center[3] = {box.m_Center.x, box.m_Center.y, box.m_Center.z};
    const float extent[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    for (int i = 0; i < 3; ++i)
    {
        // Negative while the centre is within the slab, and then the axis adds nothing. For a box
        // of half size 1 at the origin and a sphere at (4, 5, 0), the axes add 9 and 16; radius 5
        // gives 25 <= 25, which counts as touching.
        const float outside = std::fabs(c[i] - center[i]) - extent[i];
        if (outside > 0.0f)
            distanceSquared += outside * outside;
    }
    return distanceSquared <= sphere[3] * sphere[3];
}

// The sphere against the node's local box under its world matrix. Local
// coordinate k of a world point is row k of the inverse applied to it, so the
// box's two faces across axis k lie at a world distance of (how far the
// centre is outside the slab in local units) / |row k|. The sphere misses when
// it lies beyond one face by more than its radius; near an edge or a corner
// this keeps a light that only just misses, never drops one that reaches.
bool SphereTouchesOrientedBox(const float sphere[4], const AABB& localBox, const Matrix4x4f& worldToLocal)
{
    const Vector3f p = worldToLocal.MultiplyPoint3(Vector3f(sphere[0], sphere[1], sphere[2]));
    const float local[3] = {p.x, p.y, p.z};
    const float center[3] = {localBox.m_Center.x, localBox.m_Center.y, localBox.m_Center.z};
    const float extent[3] = {localBox.m_Extent.x, localBox.m_Extent.y, localBox.m_Extent.z};
    for (int k = 0; k < 3; ++k)
    {
        const Vector3f row(worldToLocal.Get(k, 0), worldToLocal.Get(k, 1), worldToLocal.Get(k, 2));
        const float outside = std::fabs(local[k] - center[k]) - extent[k];
        // Scales the radius into local units instead of dividing the distance. With a node scaled
        // by 2 along x, the row length is 0.5: a sphere at world x = 5 with radius 3 has local x
        // 2.5, lies 1.5 outside a half size of 1, and 1.5 > 1.5 fails, so it still touches.
        if (outside > sphere[3] * Magnitude(row))
            return false;
    }
    return true;
}
} // namespace

namespace
{
void SpotPlanes(const SharedLightData& data, Plane (&planes)[6])
{
    // The cone as a frustum along the light's +z (the projection looks along
    // -z: mirror z), from a near plane close to the apex to the range.
    const float range = data.GetEffectiveRange();
    // The near plane grows with the range (0.001 for range 100) but never drops below 0.0001, and
    // the far plane stays at least 0.0001 beyond it, so a range of 0 still gives a frustum with
    // depth.
    const float nearPlane = std::max(range * 0.00001f, 0.0001f);
    const float farPlane = std::max(nearPlane + 0.0001f, range);
    Matrix4x4f projection;
    projection.MakePerspectiveFromCotangent(data.spotCotangent, nearPlane, farPlane);
    Matrix4x4f mirror;
    mirror.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f projectionMirrored;
    MatrixProduct4x4(projection, mirror, projectionMirrored);
    Matrix4x4f worldToClip;
    MatrixProduct4x4(projectionMirrored, data.worldToLight, worldToClip);
    ExtractProjectionPlanes(worldToClip, planes);
}
} // namespace

// Keeps the world planes with the light so that SpotLightMissesNode need not rebuild them for each
// node. They are a snapshot: if the light's data changes, this has to run again.
void PrepareSpotPlanes(CameraLight& light)
{
    SpotPlanes(*light.data, light.spotPlanes);
    light.spotPlanesReady = true;
}

bool SpotLightMissesNode(const CameraLight& light, const LightCandidateNode& node)
{
    if (!IntersectAABBAABBInclusive(light.bounds, node.worldBounds))
        return true;
    Plane world[6];
    if (light.spotPlanesReady)
        std::copy(std::begin(light.spotPlanes), std::end(light.spotPlanes), world);
    else
        SpotPlanes(*light.data, world);
    // The cone's planes in the node's local space: a world point is M·p, so a
    // plane (n, d) becomes (Mᵀn, d + n·t) there. The planes stay unnormalised,
    // which the box test does not mind. A rotated node's world box is larger
    // than the node; its local box is not.
    const Matrix4x4f& m = node.worldMatrix;
    Plane local[6];
    for (int i = 0; i < 6; ++i)
    {
        const Vector3f& n = world[i].normal;
        // With a node scaled by 2 along x and placed at x = 10, the plane (1, 0, 0), d = -12
        // becomes (2, 0, 0), d = -2. Local x = 1 is world x = 12, and both forms give 0 there.
        local[i].normal = Vector3f(Dot(n, m.GetAxisX()), Dot(n, m.GetAxisY()), Dot(n, m.GetAxisZ()));
        local[i].d = world[i].d + Dot(n, m.GetPosition());
    }
    return !IntersectAABBPlanes(node.localBounds, local, 6);
}

bool CollectLightCandidates(const CameraLightList& lights, const AABB& worldBounds, int32_t layer, bool lightmapped,
                            std::vector<LightCandidate>& out)
{
    LightCandidateNode node;
    node.worldBounds = worldBounds;
    node.localBounds = worldBounds;
    node.layer = layer;
    node.lightmapped = lightmapped;
    return CollectLightCandidates(lights, node, out);
}

bool CollectLightCandidates(const CameraLightList& lights, const LightCandidateNode& node,
                            std::vector<LightCandidate>& out)
{
    out.clear();
    const AABB& worldBounds = node.worldBounds;
    const bool lightmapped = node.lightmapped;
    // Masking keeps the shift count below 32, since a larger one is undefined; layer 33 uses bit
    // 1.
    const uint32_t layerBit = 1u << (static_cast<uint32_t>(node.layer) & 31u);
    bool outside = false;
    // The node's inverse is made once, for the first point light that reaches
    // its world box; a matrix without one (a zero scale) keeps the world-box
    // answer.
    Matrix4x4f worldToLocal;
    int inverse = -1;
    for (uint32_t i = 0; i < lights.lights.size(); ++i)
    {
        const CameraLight& light = lights.lights[i];
        if (lightmapped && light.bakeMode != 0)
            continue;
        if ((light.cullingMask & layerBit) == 0)
            continue;
        if (light.type != kLightDirectional && !SphereTouchesBox(light.sphere, worldBounds))
            continue;
        if (light.type == kLightSpot && SpotLightMissesNode(light, node))
            continue;
        if (light.type == kLightPoint)
        {
            if (inverse < 0)
                inverse = InverseOfAffine(node.worldMatrix, worldToLocal) ? 1 : 0;
            if (inverse == 1 && !SphereTouchesOrientedBox(light.sphere, node.localBounds, worldToLocal))
                continue;
        }
        AddLightCandidate(lights, worldBounds.m_Center, i, out);
        // Tells the caller that the list contains lights which BuildObjectLightList can leave out
        // through dropOutside.
        outside = outside || light.nearButOutside;
    }
    // A node has a handful of lights: an insertion sort, stable and without
    // the temporary buffer a library stable sort allocates.
    for (size_t i = 1; i < out.size(); ++i)
    {
        const LightCandidate moving = out[i];
        size_t j = i;
        // The strict comparison keeps equally important lights in camera list order: 2, 5a, 5b
        // becomes 5a, 5b, 2.
        for (; j > 0 && out[j - 1].importance < moving.importance; --j)
            out[j] = out[j - 1];
        out[j] = moving;
    }
    return outside;
}

void AddLightToSH(float sh[kLightSHFloats], const SharedLightData& light, const AABB& bounds, float weight)
{
    Vector3f direction;
    ColorRGBAf color = light.finalColor;
    if (light.type == kLightDirectional)
    {
        const Vector3f forward = light.GetForward();
        direction = Vector3f(-forward.x, -forward.y, -forward.z);
    }
    else
    {
        const Vector3f position = light.GetPosition();
        const Vector3f v(position.x - bounds.m_Center.x, position.y - bounds.m_Center.y,
                         position.z - bounds.m_Center.z);
        const float d2 = v.x * v.x + v.y * v.y + v.z * v.z;
        const float length = std::sqrt(d2);
        // A light almost at the box centre has no usable direction, and the zero vector avoids
        // dividing by a length near 0.
        direction = d2 > 0.00001f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 0, 0);
        const float range = light.GetEffectiveRange();
        const float r2 = range * range;
        const Vector3f& e = bounds.m_Extent;
        const float e2 = e.x * e.x + e.y * e.y + e.z * e.z;
        // The distance counts as at least the box's half diagonal, so a light inside a large
        // object is not treated as if it were at zero distance. With range 10, squared distance 4
        // and squared half diagonal 9, a is 1 / (25 / 100 * 9 + 1), about 0.31. A range of 0 gives
        // 0.
        const float a = r2 > 0.0f ? 1.0f / (25.0f / r2 * std::max(d2, e2) + 1.0f) : 0.0f;
        // A light whose range is smaller than the half diagonal reaches only part of the object:
        // range 1 against a squared half diagonal of 4 leaves a quarter.
        const float scale = r2 < e2 ? r2 / e2 * a : a;
        color = ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
    }
    SphericalHarmonicsL2 harmonics;
    std::memcpy(harmonics.m_Coefficients, sh, sizeof(harmonics.m_Coefficients));
    harmonics.AddDirectionalLight(direction,
                                  ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a * weight));
    std::memcpy(sh, harmonics.m_Coefficients, sizeof(harmonics.m_Coefficients));
}

namespace
{
float BoundaryFade(const std::vector<LightCandidate>& c, int32_t k)
{
    // Needs a neighbour on both sides of k and falling importance. Importances 10, 4, 2 give 2 /
    // 8.001, about 0.25. The fade reaches 0 when light k ties with the next one, the point where
    // they would change places, so the swap causes no jump. The 0.001 avoids 0 / 0 when all three
    // are equal.
    return std::clamp((c[k].importance - c[k + 1].importance) / (c[k - 1].importance - c[k + 1].importance + 0.001f),
                      0.0f, 1.0f);
}
} // namespace

namespace
{
float ProbeLightOcclusion(const CameraLight& light, const RendererProbeLighting* renderer, float bias)
{
    if (light.probeOcclusionLightIndex == -1 || renderer == nullptr || renderer->snapshot == nullptr)
        return 1.0f;
    if (renderer->usesProxyVolume)
        return GetProbeLightOcclusion(*renderer->snapshot, renderer->volumeCell, light.probeOcclusionLightIndex);
    return std::clamp(
        GetProbeLightOcclusion(*renderer->snapshot, renderer->cell, light.probeOcclusionLightIndex) + bias, 0.0f, 1.0f);
}
} // namespace

void ComputeLightOcclusion(ObjectLightList& list, int32_t lightCount, const RendererProbeLighting* renderer,
                           const ForwardLightSettings&, float bias)
{
    lightCount = std::clamp(lightCount, 0, static_cast<int32_t>(list.lights.size()));
    list.mainOcclusion = list.mainLight != nullptr ? ProbeLightOcclusion(*list.mainLight, renderer, bias) : 1.0f;
    // Entry i belongs to lights[i], so this has to run after the light list is final. The main
    // light has its own value above.
    list.occlusion.resize(static_cast<size_t>(lightCount));
    for (int32_t i = 0; i < lightCount; ++i)
        list.occlusion[static_cast<size_t>(i)] =
            ProbeLightOcclusion(*list.lights[static_cast<size_t>(i)], renderer, bias);
}

void BuildObjectLightList(ObjectLightList& out, const LightCandidate* candidates, int32_t count,
                          const CameraLightList& lights, const AABB& bounds, int32_t layer, bool dropOutside,
                          const ForwardLightSettings& settings, const RendererProbeLighting* probes,
                          float occlusionBias)
{
    const uint8_t flags = settings.flags;
    const bool vertexLit = (flags & kForwardLightsVertexLit) != 0;
    // Scratch kept per thread: lists are built for every lit node of a frame.
    thread_local std::vector<LightCandidate> list;
    thread_local std::vector<const CameraLight*> pixel;
    thread_local std::vector<const CameraLight*> vertex;
    list.clear();
    pixel.clear();
    vertex.clear();
    // Positions used below, such as boundary, count in this filtered list and not in candidates.
    for (int32_t i = 0; i < count; ++i)
    {
        if (dropOutside && !vertexLit && lights.lights[candidates[i].index].nearButOutside)
            continue;
        list.push_back(candidates[i]);
    }
    const int32_t n = static_cast<int32_t>(list.size());
    std::memset(out.sh, 0, sizeof(out.sh));
    out.mainLight = nullptr;
    out.mainOcclusion = 1.0f;
    out.pixelCount = 0;
    out.vertexCount = 0;
    out.pixelFade = 1.0f;
    out.vertexFade = 1.0f;
    out.lights.clear();
    out.occlusion.clear();

    if (vertexLit)
    {
        // Vertex-lit objects take the eight most important candidates as they are: no main light,
        // no pixel lights, no fades, and the harmonics stay zero.
        const int32_t take = std::min(n, 8);
        out.vertexCount = take;
        for (int32_t i = 0; i < take; ++i)
            out.lights.push_back(&lights.lights[list[i].index]);
        out.occlusion.assign(out.lights.size(), 1.0f);
        if ((flags & kForwardLightsProbeLit) != 0)
            ComputeLightOcclusion(out, take, probes, settings, occlusionBias);
        return;
    }

    const uint32_t layerBit = 1u << (static_cast<uint32_t>(layer) & 31u);
    bool mainTaken = false;
    // When hasMainLight is set, the main light is entry 0. If it is refused here for its layer or
    // cookie, it can still be dealt out below as an ordinary candidate.
    if (lights.hasMainLight && !lights.lights.empty())
    {
        const CameraLight& main = lights.lights[0];
        if ((main.cullingMask & layerBit) != 0 && !main.hasCookie)
        {
            out.mainLight = &main;
            mainTaken = true;
        }
    }
    if ((flags & kForwardLightsProbeLit) == 0)
        std::memcpy(out.sh, settings.ambientSH, sizeof(out.sh));

    int32_t boundary = -1;
    if ((flags & kForwardLightsMainOnly) == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            const CameraLight& light = lights.lights[list[i].index];
            const int32_t mode = light.renderMode;
            if (mainTaken && list[i].index == 0)
                continue;
            // Because the list is sorted, the first light that qualifies is also the most
            // important one that does.
            if (out.mainLight == nullptr && mode != kLightRenderNotImportant && light.type == kLightDirectional &&
                !light.hasCookie)
            {
                out.mainLight = &light;
                continue;
            }
            // Important lights go to the pixel list even above the limit, and the ones marked not
            // important go to vertex. With a limit of 2 and three lights of neither mode, the
            // first two are per pixel and the third is per vertex. Without an add pass, nothing
            // goes to the pixel list.
            const bool toVertex =
                (mode != kLightRenderImportant && (mode == kLightRenderNotImportant ||
                                                   static_cast<int32_t>(pixel.size()) >= settings.pixelLightLimit)) ||
                (flags & kForwardLightsNoAddPass) != 0;
            if (!toVertex)
            {
                pixel.push_back(&light);
                // Remembers the light that took the last pixel slot, as it is the one a small
                // change in importance could push out. An important light cannot be pushed out, so
                // it sets no boundary.
                if (static_cast<int32_t>(pixel.size()) == settings.pixelLightLimit && mode != kLightRenderImportant)
                    boundary = i;
                continue;
            }
            if ((flags & kForwardLightsLightmapped) != 0)
                continue;
            // Directional lights and those arriving after four vertex lights are folded into the
            // harmonics at full weight, which costs no light slot.
            if (light.type == kLightDirectional || vertex.size() > 3)
                AddLightToSH(out.sh, *light.data, bounds, 1.0f);
            else
                vertex.push_back(&light);
        }

        const int32_t vertexBefore = static_cast<int32_t>(vertex.size());
        bool fellOff = false;
        // BoundaryFade reads both neighbours, so the first and last positions are excluded. A gap
        // of 1000 or more between the neighbours leaves the light at full strength.
        if (boundary > 0 && boundary < n - 1 && list[boundary - 1].importance - list[boundary + 1].importance < 1000.0f)
        {
            out.pixelFade = BoundaryFade(list, boundary);
            if ((flags & kForwardLightsLightmapped) == 0)
            {
                const CameraLight& light = lights.lights[list[boundary].index];
                if (light.type == kLightDirectional)
                {
                    // The harmonics take over the share that the pixel light fades out: a
                    // pixelFade of 0.25 adds the light here at 0.75.
                    AddLightToSH(out.sh, *light.data, bounds, 1.0f - out.pixelFade);
                }
                else
                {
                    // The boundary light is now in both the pixel and the vertex list. It goes in
                    // front, and the vertex list stays at four: if four were already there, the
                    // last one is dropped.
                    vertex.insert(vertex.begin(), &light);
                    if (vertex.size() > 4)
                    {
                        vertex.pop_back();
                        fellOff = true;
                    }
                }
            }
        }
        if (!vertex.empty())
        {
            out.vertexFade = 1.0f;
            const int32_t j = static_cast<int32_t>(pixel.size()) + vertexBefore - 1 - (fellOff ? 1 : 0);
            if (j > 0 && j < n - 1 && list[j - 1].importance - list[j + 1].importance < 1000.0f)
                out.vertexFade = BoundaryFade(list, j);
        }
    }
    out.pixelCount = static_cast<int32_t>(pixel.size());
    out.vertexCount = static_cast<int32_t>(vertex.size());
    // Readers tell the two kinds apart by position: the first pixelCount entries are pixel lights
    // and the next vertexCount are vertex lights. The main light is normally held only in
    // mainLight.
    out.lights.assign(pixel.begin(), pixel.end());
    out.lights.insert(out.lights.end(), vertex.begin(), vertex.end());
    out.occlusion.assign(out.lights.size(), 1.0f);
    if ((flags & kForwardLightsProbeLit) == 0)
        return;
    // A renderer that blends probes takes their lighting at its probe
    // position on top of the lights folded in above.
    if (probes != nullptr && probes->snapshot != nullptr && probes->blendsProbes)
    {
        float probeSH[kProbeSHFloats];
        InterpolateProbeSH(*probes->snapshot, probes->cell, probeSH);
        for (int32_t c = 0; c < kLightSHFloats; ++c)
            out.sh[c] += probeSH[c];
    }
    ComputeLightOcclusion(out, static_cast<int32_t>(out.lights.size()), probes, settings, occlusionBias);
}
